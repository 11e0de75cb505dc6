function folder = fresh_run_dir(env, name)
% A new folder under the test's work folder holding a copy of the fixtures,
% so every run starts from the same files and writes its own outputs.
  folder = fullfile(env.work, name);
  mkdir(folder);
  copyfile(fullfile(env.fixtures, '*'), folder);
end
