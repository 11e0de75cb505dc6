function assert_same_outputs(expected_dir, actual_dir, prefix, must_exist)
% Every file named prefix* in the two folders exists in both and has the
% same bytes; the names in must_exist are among them.
  expected = output_names(expected_dir, prefix);
  actual = output_names(actual_dir, prefix);
  for k = 1:numel(must_exist)
    assert(any(strcmp(expected, must_exist{k})), 'no %s in %s', must_exist{k}, expected_dir);
  end
  assert(isequal(expected, actual), 'the output files differ: {%s} and {%s}', ...
         strjoin(expected, ' '), strjoin(actual, ' '));
  for k = 1:numel(expected)
    a = read_bytes(fullfile(expected_dir, expected{k}));
    b = read_bytes(fullfile(actual_dir, actual{k}));
    assert(isequal(a, b), '%s differs between %s and %s', expected{k}, expected_dir, actual_dir);
  end
end

function names = output_names(folder, prefix)
  listing = dir(fullfile(folder, [prefix '*']));
  names = sort({listing(~[listing.isdir]).name});
end
