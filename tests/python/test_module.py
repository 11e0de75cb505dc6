"""The Python module: image in and image out in every dtype, the same bytes
as the command's init and run, the parameter-file run with overrides, the two
exception classes, and Ctrl-C."""
import os
import pathlib
import signal
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import dorvane

SOURCE = pathlib.Path(os.environ.get("DORVANE_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
COMMAND = os.environ.get("DORVANE_COMMAND", str(SOURCE / "build" / "dorvane"))
FIXTURES = SOURCE / "tests" / "octave" / "fixtures"
QUICK = dict(seed=3, effort="quick", greylevels=16, quiet=True)


def read_pgm(path):
    data = pathlib.Path(path).read_bytes()
    magic, cols, rows, maximum, raster = data.split(maxsplit=4)
    assert magic == b"P5" and maximum == b"255"
    return np.frombuffer(raster, dtype=np.uint8).reshape(int(rows), int(cols))


@pytest.fixture(scope="module")
def gravel():
    return read_pgm(FIXTURES / "gravel32.pgm")


@pytest.fixture(scope="module")
def texture(gravel, tmp_path_factory):
    """The uint8 result, with no temporary folder left behind."""
    folder = tmp_path_factory.mktemp("tmp")
    os.environ["TMPDIR"] = str(folder)
    try:
        result = dorvane.synthesize(gravel, (24, 40), **QUICK)
    finally:
        del os.environ["TMPDIR"]
    assert list(folder.iterdir()) == []
    return result


def test_the_texture_is_the_commands_for_the_same_picture(gravel, texture, tmp_path):
    assert texture.dtype == np.uint8 and texture.shape == (24, 40)
    (tmp_path / "texture.pgm").write_bytes(b"P5\n32 32\n255\n" + gravel.tobytes())
    subprocess.run([COMMAND, "init", "texture.pgm", "run.txt", "--size", "24x40", "--seed", "3", "--quick",
                    "--greylevels", "16"], cwd=tmp_path, check=True, capture_output=True)
    subprocess.run([COMMAND, "--quiet", "run.txt"], cwd=tmp_path, check=True, capture_output=True)
    assert np.array_equal(read_pgm(tmp_path / "run_quelmar_syn_seq_0_view.pgm"), texture)


@pytest.mark.parametrize("given, back", [
    (lambda g: g.astype(np.float64) / 255, lambda t: t / 255.0),
    (lambda g: (g.astype(np.float64) / 255).astype(np.float32), lambda t: (t / 255.0).astype(np.float32)),
    (lambda g: g.astype(np.uint16) * 257, lambda t: t.astype(np.uint16) * 257),
    (lambda g: np.asfortranarray(g), lambda t: t),
])
def test_every_dtype_gives_the_same_texture_in_its_own_range(gravel, texture, given, back):
    image = given(gravel)
    result = dorvane.synthesize(image, (24, 40), **QUICK)
    assert result.dtype == image.dtype
    assert np.array_equal(result, back(texture))


@pytest.mark.parametrize("args, settings", [
    ((np.full((8, 8), 2.0), (8, 8)), {}),
    ((np.full((8, 8), np.nan), (8, 8)), {}),
    ((np.zeros((8, 8, 3), np.uint8), (8, 8)), {}),
    ((np.zeros((8, 8), np.int8), (8, 8)), {}),
    ((np.zeros((8, 8), np.uint8), (0, 8)), {}),
    ((np.zeros((8, 8), np.uint8), "big"), {}),
    ((np.zeros((8, 8), np.uint8), (8, 8)), {"greylevels": 9}),
    ((np.zeros((8, 8), np.uint8), (8, 8)), {"effort": "fast"}),
    ((np.zeros((8, 8), np.uint8), (8, 8)), {"greylevel_para": 8}),
    ((np.zeros((8, 8), np.uint8), (8, 8)), {"threads": 0}),
])
def test_usage_errors_are_refused_before_any_work(args, settings):
    with pytest.raises(dorvane.UsageError):
        dorvane.synthesize(*args, **settings)


def test_a_parameter_file_runs_with_its_overrides(tmp_path, monkeypatch):
    for name in ("run.txt", "filters.txt", "dx.txt", "laplace.txt", "gravel32.pgm"):
        (tmp_path / name).write_bytes((FIXTURES / name).read_bytes())
    monkeypatch.chdir(tmp_path)
    image, info = dorvane.run("run.txt", quiet=True, seed=4, quelmar_seq_para="1 0", threads=1)
    assert info["settings"]["seed"] == 4 and info["settings"]["threads"] == 1
    last = read_pgm(tmp_path / "run_quelmar_syn_seq_0.pgm")
    assert np.array_equal(image * 32, last) and np.array_equal(info["view"], last)
    assert info["errors"].shape[1] == 4 and info["files"][-1] == "run_quelmar_syn_seq_0.pgm"

    with pytest.raises(dorvane.UsageError, match="closest keyword is 'greylevel'"):
        dorvane.run("run.txt", graylevel=16)
    with pytest.raises(dorvane.UsageError):
        dorvane.run("run.txt", greylevel=True)
    with pytest.raises(dorvane.RunError, match="Cannot open the parameter file"):
        dorvane.run("missing.txt", quiet=True)


def test_ctrl_c_stops_a_run_with_keyboard_interrupt(gravel, tmp_path):
    script = textwrap.dedent(f"""
        import numpy as np, os, signal, sys, threading, time, dorvane
        os.environ["TMPDIR"] = {str(tmp_path)!r}
        threading.Timer(1.0, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        start = time.monotonic()
        try:
            dorvane.synthesize(np.zeros((64, 64), np.uint8) + np.arange(64, dtype=np.uint8), (256, 256),
                               effort="best", quiet=True)
        except KeyboardInterrupt:
            print("interrupted", round(time.monotonic() - start))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert done.stdout.startswith("interrupted"), done.stdout + done.stderr
    assert int(done.stdout.split()[1]) < 10
    assert list(tmp_path.iterdir()) == []
