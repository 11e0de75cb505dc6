function test_fatal_then_good()
% A fatal failure raises dorvane:fatal after its messages, leaves no file
% open, and the next run in the session gives the files of a clean one.
  env = dorvane_test_env();
  before_failures = fresh_run_dir(env, 'before');
  run_in(before_failures, 'run.txt');
  descriptors = open_descriptors(env.work);

  failures = {
    'missing_kernel.txt', ' open kernel file no_such_kernel.txt error'
    'missing_image.txt',  ''   % its messages go to standard error
    'missing_list.txt',   'read filter error no_such_list.txt: No such file or directory'
    'missing_folder.txt', 'in the folder ''no_such_folder'': No such file or directory; create the folder'
    'no_such_parameters.txt', 'Cannot open the parameter file ''no_such_parameters.txt'': No such file'
  };
  for k = 1:rows(failures)
    folder = fresh_run_dir(env, sprintf('failure%d', k));
    previous = cd(folder);
    caught_id = '';
    console = evalc(sprintf('dorvane(''%s'');', failures{k, 1}), ...
                    '[caught_message, caught_id] = lasterr();');
    cd(previous);
    assert(strcmp(caught_id, 'dorvane:fatal'), '%s: error identifier [%s], console:\n%s', ...
           failures{k, 1}, caught_id, console);
    assert(isempty(failures{k, 2}) || ~isempty(strfind(console, failures{k, 2})), ...
           '%s: the console lacks "%s":\n%s', failures{k, 1}, failures{k, 2}, console);
    % try ... catch sees the same error.
    previous = cd(folder);
    try
      evalc(sprintf('dorvane(''%s'');', failures{k, 1}));
      raised = '';
    catch err
      raised = err.identifier;
    end
    cd(previous);
    assert(strcmp(raised, 'dorvane:fatal'), '%s: try/catch saw [%s]', failures{k, 1}, raised);
  end

  if ischar(descriptors)
    assert(isequal(open_descriptors(env.work), descriptors), 'a failed run left files open');
  end
  after_failures = fresh_run_dir(env, 'after');
  run_in(after_failures, 'run.txt');
  assert_same_outputs(before_failures, after_failures, 'run', run_outputs());
end

% The files under the test's work folder that this process holds open,
% read from outside it where the system shows them (a listing from inside
% would see its own). Octave's own descriptors (pipes, its threads' events)
% come and go on a loaded machine and are no concern of the module's.
function listing = open_descriptors(work)
  listing = [];   % not a text: the system does not show them
  folder = sprintf('/proc/%d/fd', getpid());
  if exist(folder, 'dir')
    [status, listing] = system(sprintf('for fd in %s/*; do readlink "$fd"; done | grep -F -- ''%s'' | sort', ...
                                       folder, work));
    assert(status == 0 || status == 1);   % grep finds nothing: no file of the work folder open
  end
end
