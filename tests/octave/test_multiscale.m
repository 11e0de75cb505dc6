function test_multiscale()
% [img, info] of a multiscale run: info.stages names the stages in order with
% their sizes, grey levels, checks and result files; img is the last image.
  env = dorvane_test_env();
  folder = fresh_run_dir(env, 'multiscale');
  text = regexprep(fileread(fullfile(folder, 'run.txt')), 'quelmar-mask-para[^\n]*', '');
  file_id = fopen(fullfile(folder, 'pyramid.txt'), 'w');
  fprintf(file_id, '%s\npyramid-para 2 2 10\ngrey-refine-para 16 2 2\nquelmar-seq-para 1 0\n', text);
  fclose(file_id);
  previous = cd(folder);
  unwind_protect
    evalc('[img, info] = dorvane(''pyramid.txt'');');
  unwind_protect_cleanup
    cd(previous);
  end_unwind_protect

  names = arrayfun(@(stage) stage.name, info.stages, 'UniformOutput', false);
  assert(isequal(names, {'level 1', 'level 0', 'grey 16'}), 'stages: %s', strjoin(names, ', '));
  assert(info.stages(1).rows == 16 && info.stages(1).cols == 16 && info.stages(2).rows == 32 && ...
         info.stages(3).greylevel == 16, 'the stages'' sizes or grey levels differ');
  assert(sum([info.stages.checks]) == size(info.errors, 1), 'the stages'' checks are not the error rows');
  assert(strcmp(info.stages(1).file, 'run_quelmar_syn_level_1.pgm'), 'the first stage''s file is %s', ...
         info.stages(1).file);
  pgm = read_bytes(fullfile(folder, 'run_quelmar_syn_seq_0.pgm'));
  header = sprintf('P5\n32 32\n255\n');
  assert(isequal(reshape(pgm(numel(header) + 1:end), 32, 32)', img * 16), 'img differs from the last image file');
end
