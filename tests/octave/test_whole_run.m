function test_whole_run()
% One run of the fixture in Octave against the command-line program: the
% same output files, the same standard output and standard error, and the
% console text carried by Octave's own console.
  env = dorvane_test_env();
  assert(exist(env.command, 'file') == 2, 'no command-line program at %s', env.command);

  by_command = fresh_run_dir(env, 'command');
  status = system(sprintf('cd %s && %s run.txt > stdout.txt 2> stderr.txt', ...
                          shell_quote(by_command), shell_quote(env.command)));
  assert(status == 0, 'the command-line program ended with status %d', status);

  % A separate Octave, so that its standard output and error can be kept.
  by_octave = fresh_run_dir(env, 'octave');
  script = sprintf('addpath(''%s''); dorvane(''run.txt'');', env.module_dir);
  status = system(sprintf('cd %s && %s --no-gui --no-history --norc --quiet --eval %s > stdout.txt 2> stderr.txt', ...
                          shell_quote(by_octave), shell_quote(env.octave), shell_quote(script)));
  assert(status == 0, 'Octave ended with status %d', status);

  assert_same_outputs(by_command, by_octave, 'run', run_outputs());
  assert_same_text(fullfile(by_command, 'stdout.txt'), fullfile(by_octave, 'stdout.txt'));
  assert_same_text(fullfile(by_command, 'stderr.txt'), fullfile(by_octave, 'stderr.txt'));
  command_stderr = char(read_bytes(fullfile(by_command, 'stderr.txt')));
  assert(~isempty(strfind(command_stderr, 'nomask.pgm')), 'the unreadable mask was not reported on standard error');

  % In this process: the console lines reach Octave's console (evalc sees
  % only that), the standard-output lines do not, and the files agree.
  in_session = fresh_run_dir(env, 'session');
  console = run_in(in_session, 'run.txt');
  assert(~isempty(strfind(console, 'Generated 2 / 2 images.')), 'console text missing:\n%s', console);
  assert(~isempty(strfind(console, 'DONE with 1024 updates')), 'console text missing:\n%s', console);
  assert(isempty(strfind(console, 'with entropy')), 'a standard-output line reached the console');
  assert_same_outputs(by_command, in_session, 'run', run_outputs());
end

function assert_same_text(expected_file, actual_file)
  expected = drop_octave_exit_line(char(read_bytes(expected_file)));
  actual = drop_octave_exit_line(char(read_bytes(actual_file)));
  assert(strcmp(expected, actual), '%s and %s differ:\n--- command\n%s\n--- Octave\n%s', ...
         expected_file, actual_file, expected, actual);
end

% Some Octave 7 set-ups print this on exit; it is Octave's own line.
function text = drop_octave_exit_line(text)
  text = regexprep(text, 'error: ignoring const execution_exception& while preparing to exit\n?', '');
end

function quoted = shell_quote(text)
  quoted = ['''' strrep(text, '''', '''\''''') ''''];
end
