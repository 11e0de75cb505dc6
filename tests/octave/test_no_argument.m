function test_no_argument()
% Without a parameter file the module says so, writes nothing and returns;
% help finds the text beside the module.
  env = dorvane_test_env();
  folder = fresh_run_dir(env, 'empty');
  before = dir(folder);
  console = run_in(folder);
  assert(strcmp(console, 'No parameter file provided. '), 'unexpected console text: [%s]', console);
  after = dir(folder);
  assert(isequal(sort({before.name}), sort({after.name})), 'files appeared without a parameter file');

  help_text = evalc('help dorvane');
  assert(~isempty(strfind(help_text, 'dorvane(''params.txt'')')) && ~isempty(strfind(help_text, 'input-image')), ...
         'help dorvane lacks the calling form:\n%s', help_text);
end
