function console = run_in(folder, varargin)
% Calls dorvane(varargin{:}) with folder as the current directory and returns
% what it printed on Octave's console. Errors propagate to the caller.
  previous = cd(folder);
  unwind_protect
    console = evalc('dorvane(varargin{:});');
  unwind_protect_cleanup
    cd(previous);
  end_unwind_protect
end
