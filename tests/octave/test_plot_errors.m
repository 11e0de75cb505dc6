function test_plot_errors()
% The error history is parsed line by line (also nan and inf as printed by
% the run) and plotted to a PNG when a graphics toolkit is available.
  env = dorvane_test_env();
  prefix = fullfile(env.fixtures, 'history');
  errors = dorvane_read_errors(prefix);
  assert(isequal(errors.sweep', [0 20 40 41]));
  assert(errors.max_error', [0.412345 0.123456 NaN 0.01], 1e-12);
  assert(errors.weighted_error', [0 0 0 2.5], 1e-12);
  assert(errors.total_error', [1.234567 0.654321 Inf 0.02], 1e-12);

  try
    dorvane_plot_errors(fullfile(env.work, 'absent'));
    id = '';
  catch err
    id = err.identifier;
  end
  assert(strcmp(id, 'dorvane:history'), 'a missing history raised [%s]', id);

  if isempty(available_graphics_toolkits())
    printf('no graphics toolkit: the plot itself is not tested\n');
    return;
  end
  warning('off', 'Octave:gnuplot-graphics');
  set(0, 'defaultfigurevisible', 'off');
  png = fullfile(env.work, 'errors.png');
  dorvane_plot_errors(prefix, png);
  bytes = read_bytes(png);
  assert(numel(bytes) > 8 && isequal(bytes(1:8), uint8([137 80 78 71 13 10 26 10])), 'no PNG written');

  % The largest error on a logarithmic axis, against the goal of the run's
  % parameter file.
  parameters = fullfile(env.work, 'goal.txt');
  fid = fopen(parameters, 'w');
  fprintf(fid, 'synthesize-para 3.0 1.005 6 3 0.5 0\n# synthesize-para 3.0 1.005 6 3 0.7 0\n');
  fclose(fid);
  dorvane_plot_errors(prefix, '', parameters);
  axes_handles = findobj(gcf(), 'type', 'axes', '-not', 'tag', 'legend');
  assert(all(strcmp(get(axes_handles, 'yscale'), 'log')), 'the error axes are not logarithmic');
  assert(~isempty(findobj(gcf(), 'type', 'line', 'ydata', [0.5 0.5])), 'no line at the goal of the parameter file');
  dorvane_plot_errors(prefix, '', 0.01);
  assert(~isempty(findobj(gcf(), 'type', 'line', 'ydata', [0.01 0.01])), 'no line at the given goal');
end
