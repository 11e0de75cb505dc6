function test_image_call()
% res = dorvane(IMAGE, [ROWS COLS], ...): the texture init's settings make
% for the matrix, in the matrix's class and range, with no folder left
% behind; the same bytes as the command's init and run of the same picture.
  env = dorvane_test_env();
  temporary = fullfile(env.work, 'tmp');
  mkdir(temporary);
  setenv('TMPDIR', temporary);
  picture = imread(fullfile(env.fixtures, 'gravel32.pgm'));

  [res, info] = quiet_call(picture, [24 40], 'seed', 3, 'effort', 'quick', 'greylevels', 16);
  assert(isa(res, 'uint8') && isequal(size(res), [24 40]), 'res is %s %s', class(res), mat2str(size(res)));
  assert(isempty(dir(fullfile(temporary, 'dorvane-*'))), 'a temporary folder is left');
  assert(isequal(info.view, double(res)) && size(info.errors, 2) == 4 && info.settings.greylevel == 16, ...
         'info does not describe the run');

  % The command's init and run of the same picture give the same texture.
  by_command = fullfile(env.work, 'command');
  mkdir(by_command);
  imwrite(picture, fullfile(by_command, 'texture.pgm'));
  [status, output] = system(sprintf('cd %s && %s init texture.pgm run.txt --size 24x40 --seed 3 --quick --greylevels 16 && %s --quiet run.txt', ...
                                    by_command, env.command, env.command));
  assert(status == 0, 'the command failed: %s', output);
  view = read_bytes(fullfile(by_command, 'run_quelmar_syn_seq_0_view.pgm'));
  header = sprintf('P5\n40 24\n255\n');
  assert(isequal(reshape(view(numel(header) + 1:end), 40, 24)', res), 'the texture differs from the command''s');

  % Every class in its own range: the same texture.
  classes = {@(x) im2double(x), @(x) single(im2double(x)), @(x) uint16(x) * 257};
  back = {@(r) double(r) / 255, @(r) single(double(r) / 255), @(r) uint16(r) * 257};
  for k = 1:numel(classes)
    given = classes{k}(picture);
    got = quiet_call(given, [24 40], 'seed', 3, 'effort', 'quick', 'greylevels', 16);
    assert(isa(got, class(given)) && isequal(got, back{k}(res)), 'a %s image gives another texture', class(given));
  end

  % The parameter-file call returns the view image too.
  folder = fresh_run_dir(env, 'file');
  previous = cd(folder);
  [img, file_info] = quiet_file_call('run.txt');
  cd(previous);
  last = read_bytes(fullfile(folder, 'run_quelmar_syn_seq_1.pgm'));
  newlines = find(last == 10, 3);
  assert(isequal(reshape(double(last(newlines(3) + 1:end)), 32, 32)', file_info.view) && ...
         isequal(img * 32, file_info.view), ...
         'info.view is not the last image in grey values');

  refused = {{double(picture), [24 40]}, {picture}, {picture, 'run.txt'}, {cat(3, picture, picture, picture), [8 8]}, ...
             {int8(picture), [8 8]}, {picture, [0 8]}, {picture, [8 8], 'greylevels', 9}, ...
             {picture, [8 8], 'effort', 'fast'}, {picture, [8 8], 'greylevel-para', 8}, {im2double(picture) * NaN, [8 8]}};
  for k = 1:numel(refused)
    try
      dorvane(refused{k}{:});
      error('test:noError', 'call %d was not refused', k);
    catch err
      assert(strcmp(err.identifier, 'dorvane:usage'), 'call %d: %s (%s)', k, err.identifier, err.message);
    end
  end
  assert(isempty(dir(fullfile(temporary, 'dorvane-*'))), 'a refused call left a temporary folder');
end

function [res, info] = quiet_call(varargin)
  [~, res, info] = evalc_outputs(varargin{:});
end

function [console, res, info] = evalc_outputs(varargin)
  console = evalc('[res, info] = dorvane(varargin{:});');
end

function [img, info] = quiet_file_call(name)
  [~, img, info] = evalc_outputs(name);
end
