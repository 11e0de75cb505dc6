function test_same_seed()
% Two runs with one seed in one session: the generator starts afresh.
  env = dorvane_test_env();
  first = fresh_run_dir(env, 'first');
  second = fresh_run_dir(env, 'second');
  run_in(first, 'run.txt');
  run_in(second, 'run.txt');
  assert_same_outputs(first, second, 'run', run_outputs());
end
