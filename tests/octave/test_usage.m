function test_usage()
% Arguments the call does not define are usage errors, raised before any
% work: nothing on the console, no file written.
  env = dorvane_test_env();
  folder = fresh_run_dir(env, 'usage');
  before = sort({dir(folder).name});
  calls = {
    'dorvane(3)'
    'dorvane({''run.txt''})'
    'dorvane([''run.txt''; ''run.txt''])'
    'dorvane('''')'
    'dorvane(''run.txt'', 0)'
    'dorvane(''run.txt'', 2.5)'
    'dorvane(''run.txt'', 1 + 2i)'
    'dorvane(''run.txt'', ''graylevel'', 16)'
    'dorvane(''run.txt'', ''greylevel'')'
    'dorvane(''run.txt'', ''greylevel'', ''sixteen'')'
    'dorvane(''run.txt'', ''seed'', {3})'
    'dorvane(''run.txt'', 4, 5)'
    'dorvane(''run.txt'', ''threads'', 0)'
    'dorvane(''run.txt'', ''greylevel'', true)'
    'dorvane(''run.txt'', ''greylevel'', -1)'
    'dorvane(''run.txt'', ''output-para'', [0 1])'
    'dorvane(''run.txt'', ''quelmar-para'', [NaN 1.05 1 1 0 1 4])'
    'dorvane(''run.txt'', ''quelmar-para'', [400 1.05 Inf 1 0 1 4])'
    '[a, b, c] = dorvane(''run.txt'')'
  };
  previous = cd(folder);
  unwind_protect
    for k = 1:numel(calls)
      identifier = '';
      console = evalc(calls{k}, '[message, identifier] = lasterr();');
      assert(strcmp(identifier, 'dorvane:usage'), '%s: identifier [%s]', calls{k}, identifier);
      assert(isempty(console), '%s printed:\n%s', calls{k}, console);
      assert(isequal(sort({dir(folder).name}), before), '%s wrote files', calls{k});
    end
    % The unknown keyword's message names the closest one.
    try
      dorvane('run.txt', 'graylevel', 16);
    catch err
      assert(~isempty(strfind(err.message, '''greylevel''')), 'message: %s', err.message);
    end
  unwind_protect_cleanup
    cd(previous);
  end_unwind_protect
end
