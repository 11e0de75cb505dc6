function errors = dorvane_plot_errors(prefix, png_file, goal)
% DORVANE_PLOT_ERRORS  Plot how a dorvane run converged.
%
%   dorvane_plot_errors(prefix)
%   dorvane_plot_errors(prefix, 'errors.png')
%   dorvane_plot_errors(prefix, png_file, goal)
%   errors = dorvane_plot_errors(...)
%
%   Reads the error history file [prefix '_quelmar_syn_Err.dat'], written by
%   dorvane at every error check with lines such as
%
%     20 with max_error = 0.123456 weighted error: 0.000000 Total = 1.234567
%
%   and plots the largest filter error and the total error against the sweep
%   number, both on a logarithmic axis (an error of 0 cannot be shown there).
%   The largest error is drawn against the error goal, the error at which an
%   image ends: goal is that number, or the path of the run's parameter file,
%   whose "synthesize-para" gives it (its fifth value); without goal the line
%   is the default goal, 0.025. With a png_file the plot is also saved to
%   that PNG file (give '' for none). The columns are returned as
%   dorvane_read_errors gives them.
%
%   See also dorvane, dorvane_read_errors.

  if nargin < 1 || ~ischar(prefix)
    error('dorvane:plot', 'usage: dorvane_plot_errors(prefix [, png_file [, goal]])');
  end
  if nargin < 2
    png_file = '';
  end
  if nargin < 3
    goal = 0.025;
    goal_source = 'the default';
  elseif ischar(goal)
    goal_source = goal;
    goal = goal_from_parameter_file(goal);
  elseif isnumeric(goal) && isscalar(goal) && goal > 0
    goal_source = 'given';
  else
    error('dorvane:plot', 'the goal is a positive number or a parameter file');
  end
  name = [prefix '_quelmar_syn_Err.dat'];
  errors = dorvane_read_errors(prefix);

  figure_handle = gcf();
  clf(figure_handle);
  subplot(2, 1, 1);
  semilogy(errors.sweep, errors.max_error, '.-');
  hold on;
  sweeps = [min([errors.sweep; 0]), max([errors.sweep; 1])];
  semilogy(sweeps, [goal goal], 'r--');
  hold off;
  grid on;
  ylabel('largest filter error');
  legend('largest filter error', sprintf('error goal %g (%s)', goal, goal_source));
  title(name, 'interpreter', 'none');
  subplot(2, 1, 2);
  semilogy(errors.sweep, errors.total_error, '.-');
  grid on;
  xlabel('sweep');
  ylabel('total error');

  if ~isempty(png_file)
    print(figure_handle, png_file, '-dpng');
  end
  if nargout == 0
    clear errors;
  end
end

% The fifth value of the last "synthesize-para" of a parameter file (its
% error goal), as the run reads it; 0.025 when the file sets none.
function goal = goal_from_parameter_file(path)
  text = fileread(path);
  goal = 0.025;
  for line = strsplit(text, "\n")
    words = strsplit(strtrim(regexprep(line{1}, '(^|\s)#.*$', '')));
    if numel(words) >= 6 && strcmp(words{1}, 'synthesize-para')
      value = str2double(words{6});
      if isfinite(value)
        goal = value;
      end
    end
  end
end
