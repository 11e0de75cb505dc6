function test_unknown_keyword()
% A mistyped keyword keeps its console line and raises an Octave warning
% dorvane:unknownKeyword naming the file's line and the closest keyword;
% the run goes on.
  env = dorvane_test_env();
  folder = fresh_run_dir(env, 'typo');
  text = fileread(fullfile(folder, 'run.txt'));
  fid = fopen(fullfile(folder, 'typo.txt'), 'w');
  fprintf(fid, '%sgraylevel 16\n', text);
  fclose(fid);
  typo_line = numel(strfind(text, "\n")) + 1;

  lastwarn('', '');
  console = run_in(folder, 'typo.txt');
  [message, id] = lastwarn();
  assert(strcmp(id, 'dorvane:unknownKeyword'), 'warning identifier [%s]', id);
  expected = sprintf('typo.txt line %d: unknown keyword ''graylevel''; the closest keyword is ''greylevel''', typo_line);
  % Octave puts the module's name before a mex warning's text.
  assert(any(strcmp(message, {expected, ['dorvane: ' expected]})), 'warning [%s], expected [%s]', message, expected);
  assert(~isempty(strfind(console, sprintf('\nInvalid choice: graylevel\n'))), 'console:\n%s', console);
  assert(exist(fullfile(folder, 'run_quelmar_syn_seq_1.pgm'), 'file') == 2, 'the run did not go on');

  % Switched off by its identifier, as any Octave warning.
  warning('off', 'dorvane:unknownKeyword');
  lastwarn('', '');
  run_in(folder, 'typo.txt');
  [message, id] = lastwarn();
  warning('on', 'dorvane:unknownKeyword');
  assert(isempty(id), 'a switched-off warning was raised: %s', message);
end
