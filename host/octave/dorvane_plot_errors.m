function errors = dorvane_plot_errors(prefix, png_file)
% DORVANE_PLOT_ERRORS  Plot how a dorvane run converged.
%
%   dorvane_plot_errors(prefix)
%   dorvane_plot_errors(prefix, 'errors.png')
%   errors = dorvane_plot_errors(...)
%
%   Reads the error history file [prefix '_quelmar_syn_Err.dat'], written by
%   dorvane at every error check with lines such as
%
%     20 with max_error = 0.123456 weighted error: 0.000000 Total = 1.234567
%
%   and plots the largest filter error and the total error against the sweep
%   number. With a second argument the plot is also saved to that PNG file.
%   The columns are returned as dorvane_read_errors gives them.
%
%   See also dorvane, dorvane_read_errors.

  if nargin < 1 || ~ischar(prefix)
    error('dorvane:plot', 'usage: dorvane_plot_errors(prefix [, png_file])');
  end
  name = [prefix '_quelmar_syn_Err.dat'];
  errors = dorvane_read_errors(prefix);

  figure_handle = gcf();
  clf(figure_handle);
  subplot(2, 1, 1);
  plot(errors.sweep, errors.max_error, '.-');
  grid on;
  ylabel('largest filter error');
  title(name, 'interpreter', 'none');
  subplot(2, 1, 2);
  plot(errors.sweep, errors.total_error, '.-');
  grid on;
  xlabel('sweep');
  ylabel('total error');

  if nargin >= 2 && ~isempty(png_file)
    print(figure_handle, png_file, '-dpng');
  end
  if nargout == 0
    clear errors;
  end
end
