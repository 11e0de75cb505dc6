function errors = dorvane_read_errors(prefix)
% DORVANE_READ_ERRORS  The error history of a dorvane run, as numbers.
%
%   errors = dorvane_read_errors(prefix)
%
%   Reads [prefix '_quelmar_syn_Err.dat'], one line per error check:
%
%     20 with max_error = 0.123456 weighted error: 0.000000 Total = 1.234567
%
%   and returns a struct with the columns sweep, max_error, weighted_error
%   and total_error, one entry per line in file order (a run started with
%   precool appends to an earlier file). Values printed as nan or inf
%   become NaN and Inf.
%
%   See also dorvane_plot_errors.

  if nargin < 1 || ~ischar(prefix)
    error('dorvane:history', 'usage: errors = dorvane_read_errors(prefix)');
  end
  name = [prefix '_quelmar_syn_Err.dat'];
  [file, reason] = fopen(name, 'r');
  if file < 0
    error('dorvane:history', 'Cannot open error history ''%s'': %s', name, reason);
  end
  text = fread(file, Inf, 'char=>char')';
  fclose(file);

  number = '([-+]?(?:[0-9.]+(?:[eE][-+]?[0-9]+)?|nan|inf))';
  pattern = ['(-?\d+) with max_error = *' number ' +weighted error: *' number ...
             ' +Total = *' number];
  lines = regexp(text, pattern, 'tokens', 'ignorecase');
  if isempty(lines)
    error('dorvane:history', 'No error lines in ''%s''', name);
  end
  values = str2double(vertcat(lines{:}));
  errors = struct('sweep', values(:, 1), 'max_error', values(:, 2), ...
                  'weighted_error', values(:, 3), 'total_error', values(:, 4));
end
