function env = dorvane_test_env()
% The paths CTest hands to an Octave test, with the module on the path and
% an empty work folder of the test's own.
  env.module_dir = required('DORVANE_MODULE_DIR');
  env.fixtures = required('DORVANE_FIXTURES');
  env.work = required('DORVANE_TEST_WORK');
  env.command = getenv('DORVANE_COMMAND');
  env.octave = getenv('DORVANE_OCTAVE');
  addpath(env.module_dir);
  confirm_recursive_rmdir(false);
  if exist(env.work, 'dir')
    rmdir(env.work, 's');
  end
  mkdir(env.work);
end

function value = required(name)
  value = getenv(name);
  if isempty(value)
    error('test:env', 'environment variable %s is not set (run the test through ctest)', name);
  end
end
