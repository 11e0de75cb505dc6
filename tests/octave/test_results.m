function test_results()
% [img, info] = dorvane(...): the last image as it was written, the error
% history as the file holds it, the files and settings of the run; settings
% after the file are those lines at the end of the file, and a thread
% count changes nothing.
  env = dorvane_test_env();
  plain = fresh_run_dir(env, 'plain');
  [img, info] = results_in(plain, 2, 'run.txt');

  pgm = read_bytes(fullfile(plain, 'run_quelmar_syn_seq_1.pgm'));
  header = sprintf('P5\n32 32\n255\n');
  assert(isequal(class(img), 'double') && isequal(size(img), [32 32]), 'img is %s %s', class(img), mat2str(size(img)));
  assert(isequal(reshape(pgm(numel(header) + 1:end), 32, 32)', img * 32), 'img differs from the last image file');

  history = fileread(fullfile(plain, 'run_quelmar_syn_Err.dat'));
  lines = strsplit(strtrim(history), "\n");
  assert(isequal(size(info.errors), [numel(lines) 4]), 'errors are %s', mat2str(size(info.errors)));
  for k = 1:numel(lines)
    written = sprintf('%d with max_error = %8.6f weighted error: %8.6f Total = %8.6f ', info.errors(k, :));
    assert(strcmp(strtrim(written), strtrim(lines{k})), 'line %d: [%s] against [%s]', k, written, lines{k});
  end
  expected_files = {'run_obs.pgm'; 'run_syn_mask.pgm'; 'run_syn_init.pgm'; 'run_quelmar_syn_Histogram.dat'; ...
                    'run_quelmar_syn_Err.dat'; 'run_quelmar_syn_0000.pgm'};
  assert(isequal(info.files(1:6), expected_files), 'files: %s', strjoin(info.files', ' '));
  assert(all(cellfun(@(name) exist(fullfile(plain, name), 'file') == 2, info.files)), 'a listed file is missing');
  assert(strcmp(info.files{end}, 'run_quelmar_syn_seq_1.pgm'), 'the last file is %s', info.files{end});
  assert(info.settings.greylevel == 8 && info.settings.seed == 7 && strcmp(info.settings.output_prefix, 'run') && ...
         isequal(info.settings.input_textures, {'gravel32.pgm'}), 'settings differ from the file');
  assert(info.settings.threads >= 1 && info.settings.threads <= 8 && ischar(info.settings.threads_reason) && ...
         ~isempty(strfind(info.settings.threads_reason, 'CPU')), 'threads %d: %s', info.settings.threads, ...
         info.settings.threads_reason);
  [~, asked] = results_in(fresh_run_dir(env, 'asked'), 2, 'run.txt', 1);
  assert(asked.settings.threads == 1 && strcmp(asked.settings.threads_reason, 'asked'), 'one thread asked: %s', ...
         asked.settings.threads_reason);

  % One output: the image alone, the same.
  one = fresh_run_dir(env, 'one');
  only = results_in(one, 1, 'run.txt', 2);
  assert(isequal(only, img), 'the image of one output, on two threads, differs');
  assert_same_outputs(plain, one, 'run', run_outputs());

  % The status line on request only, on the console.
  shown = run_in(fresh_run_dir(env, 'progress'), 'run.txt', 'progress');
  assert(~isempty(strfind(shown, 'image 1 of 2, sweep 1 of at most 7, largest error ')), 'no status line:\n%s', shown);
  plain_console = run_in(fresh_run_dir(env, 'no_progress'), 'run.txt', 'progress', false);
  assert(isempty(strfind(plain_console, 'of at most')), 'a status line without progress');
  assert(~isempty(strfind(plain_console, 'Generated 2 / 2 images.')), 'no console lines:\n%s', plain_console);

  % 'quiet' holds back every console line, as the command's --quiet does,
  % and the files are the same; a failure still says why.
  quiet_dir = fresh_run_dir(env, 'quiet');
  silent = run_in(quiet_dir, 'run.txt', 'quiet', true, 'progress', true);
  assert(isempty(silent), 'console lines under quiet:\n%s', silent);
  assert_same_outputs(plain, quiet_dir, 'run', run_outputs());
  try
    run_in(fresh_run_dir(env, 'quiet_failure'), 'missing_list.txt', 'quiet', true);
    error('test:quiet', 'a failed quiet run did not raise an error');
  catch failure
    assert(~strcmp(failure.identifier, 'test:quiet') && ~isempty(failure.message), 'no reason: %s', failure.message);
  end

  % Name-value settings are the file's last lines.
  by_file = fresh_run_dir(env, 'by_file');
  file_id = fopen(fullfile(by_file, 'run.txt'), 'a');
  fprintf(file_id, '\nseed 3\nsynthesize-image 16 24 n 0\noutput-prefix set\n');
  fclose(file_id);
  run_in(by_file, 'run.txt');
  by_call = fresh_run_dir(env, 'by_call');
  [set_img, set_info] = results_in(by_call, 2, 'run.txt', 'seed', 3, 'synthesize-image', '16 24 n 0', ...
                                   'output-prefix', 'set');
  assert(isequal(size(set_img), [16 24]) && set_info.settings.seed == 3, 'the settings were not applied');
  assert_same_outputs(by_file, by_call, 'set', {'set_quelmar_syn_seq_1.pgm'});
end

function varargout = results_in(folder, count, varargin)
% dorvane(varargin{:}) in folder with count results; its console text is dropped.
  previous = cd(folder);
  unwind_protect
    evalc('[varargout{1:count}] = dorvane(varargin{:});');
  unwind_protect_cleanup
    cd(previous);
  end_unwind_protect
end
