"""The Python module's build for pip: CMake builds app/python into
build-python/ and the extension is copied where setuptools installs it."""
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = ROOT / "build-python"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DDORVANE_TESTS=OFF", "-DDORVANE_BENCH=OFF", f"-DPython_EXECUTABLE={sys.executable}"],
                       check=True)
        jobs = str(min(6, os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "dorvane_python"], check=True)
        built = next((build / "python").glob("dorvane*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("dorvane", sources=[])], cmdclass={"build_ext": CMakeBuild})
