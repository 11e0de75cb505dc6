% DORVANE  Synthesize a sequence of grey-level textures from a parameter file.
%
%   dorvane('params.txt')
%   img = dorvane('params.txt')
%   [img, info] = dorvane('params.txt')
%   dorvane('params.txt', THREADS, NAME, VALUE, ...)
%   res = dorvane(IMAGE, [ROWS COLS], NAME, VALUE, ...)
%   [res, info] = dorvane(IMAGE, [ROWS COLS], ...)
%
%   One call is one complete run. It measures the histograms of a bank of
%   filters on an observed texture and drives a new image, by annealed Gibbs
%   sweeps, until its filter histograms match them. The results are files
%   named from the output prefix, and the progress is printed on the
%   console. The same seed gives the same images.
%
%   An image call synthesizes a ROWS x COLS texture like IMAGE, a grey
%   matrix, with the settings 'dorvane init' writes, in a temporary folder
%   removed afterwards, and returns it in IMAGE's class and range: uint8
%   0 ... 255, uint16 0 ... 65535, double or single in [0, 1] (for colour,
%   give rgb2gray(IMAGE)). Its settings, as name-value pairs: 'greylevels'
%   8, 16 or 32 (8), 'seed' (517), 'effort' 'quick', 'normal' or 'best',
%   'threads', 'quiet', 'progress':
%
%     g = imread('granite.png');
%     res = dorvane(rgb2gray(g), [256 256], 'seed', 3, 'effort', 'quick');
%     imwrite(res, 'granite_texture.png');
%
%   img is the last synthesized image, its grey levels (0 ... greylevel-1)
%   as a double matrix of rows x cols. info is a struct:
%     info.errors     one row per error check: sweep, max error, weighted
%                     error, total error (the lines of the _Err.dat file)
%     info.view       the same image in the observed texture's grey values
%                     (0 ... 255, as the _view.pgm file), to save with
%                     imwrite(uint8(info.view), 'result.png')
%     info.settings   the settings in effect (greylevel, seed, syn_rows, ...)
%     info.files      the names of the files the run wrote, in that order
%     info.stages     only for a multiscale run (keywords pyramid-para,
%                     grey-refine-para): one element per stage in order,
%                     with name ('level 2', 'grey 32'), rows, cols,
%                     greylevel, sweeps, checks (its rows of info.errors)
%                     and file (its result image)
%
%   A number after the file is the thread count (1 ... 256; at most the CPUs
%   the process may use, which are also the default, at most 8; the same
%   images for any count). info.settings.threads says how many the run
%   took and info.settings.threads_reason why. Settings may
%   follow as name-value pairs, applied after the file as if they were its
%   last lines, with the same checks; the name is the file's keyword and the
%   value what the file would say, as text or numbers:
%
%     dorvane('params.txt', 'greylevel', 16, 'seed', 3)
%     dorvane('params.txt', 'synthesize-image', '64 64 n 0', 'threads', 4)
%     dorvane('params.txt', 'quelmar-seq-para', '1 0')
%
%   'progress' (alone, or followed by true) prints a status line after a
%   sweep, at most once a second: image, sweep, largest error against the
%   goal, the time spent and at most the time left. 'quiet' (alone, or
%   followed by true) holds back every console line of the run and the
%   status line, as the command's --quiet does; errors and warnings still
%   show. Without either the console shows the run's own lines alone.
%   A bad argument raises an error with the identifier 'dorvane:usage'
%   before any work.
%
%   Ctrl-C stops the run within a second in every phase; the files written
%   so far are kept whole and it reaches the prompt as Octave's own
%   interrupt, which try ... catch does not take.
%
%   A run that cannot go on (a kernel file that cannot be read, an observed
%   image that cannot be loaded) prints its reason and raises an error with
%   the identifier 'dorvane:fatal', which try ... catch can handle:
%
%     try
%       dorvane('params.txt');
%     catch err
%       disp(err.identifier)       % dorvane:fatal
%     end
%
%   The parameter file holds keywords, each followed by its values, separated
%   by any white space; a token that begins with '#' starts a comment to the
%   end of its line. An unknown keyword is reported on the console ("Invalid
%   choice") and as a warning 'dorvane:unknownKeyword' naming its line and
%   the closest keyword; warning('off', 'dorvane:unknownKeyword') silences
%   the warning. The keywords that matter most:
%
%     input-image  PATH          observed texture (PGM, P5 or P2)
%     filter-file  PATH          filter list (below)
%     output-prefix TEXT         start of every output name
%                                (default: input-image_filter-file)
%     input-texture N  PATH NAME2 NAME3 ...
%                                N (at most 10) textures that place the bins
%     greylevel    G             grey levels of the images (default 8)
%     seed         S             seed of the generator (default 517)
%     synthesize-image ROWS COLS INIT GREY
%                                size of the new image (default 128 128) and
%                                its start: n noise, c constant GREY, or a PGM
%     synthesize-para T COOL MAXSWEEPS CHECK ERRSTOP PRECOOL
%                                per image: at most MAXSWEEPS+1 sweeps (2000),
%                                an error check every CHECK sweeps (20), stop
%                                when the largest filter error < ERRSTOP
%                                (0.025); PRECOOL cooling steps first (0);
%                                T and COOL have no effect
%     quelmar-para TEMP COOLING LOWTEMP POWER ORDER GROWTH MAXPOWER
%                                annealing schedule of every image
%                                (400 1.05 1 1 0 1 4)
%     quelmar-seq-para COUNT START
%                                images START .. COUNT-1 of the sequence
%                                (default 10000 0: set it)
%     output-para  SAVE REPORT   a snapshot every SAVE sweeps (20); REPORT
%                                nonzero also writes the histogram report
%     synthesis-flags FORM [F2 MAXL1]
%                                0: targets counted on the observed image;
%                                otherwise fitted analytical forms
%     quelmar-mask-para MASK INIT DIVISOR
%                                pixels under MASK start at INIT / DIVISOR
%                                (both names at most 255 characters)
%
%   Filter list: the number of filters, then for each filter its scale
%   (0 to 3: dilation 1, 2, 4 or 8), the path of its kernel file and its
%   number of bins (a kernel path that does not exist as written is taken
%   beside the list file). A kernel file holds its rows and columns (both
%   odd) and then the weights, row by row.
%
%   Output files, all starting with the output prefix:
%     _obs.pgm                   the observed image, quantised
%     _syn_init.pgm              the initial image
%     _quelmar_syn_NNNN.pgm      snapshots
%     _quelmar_syn_seq_K.pgm     image K of the sequence
%     _quelmar_syn_Err.dat       one line of errors per check; see
%                                dorvane_plot_errors (logarithmic axes,
%                                the error goal as a line); a multiscale
%                                run's lines end with their stage
%     _quelmar_syn_level_L.pgm   a multiscale run's result of level L
%     _obs_level_L.pgm           the observed image halved L times
%
%   See also dorvane_plot_errors.
