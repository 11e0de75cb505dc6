function names = run_outputs()
% Files the fixture run.txt must leave (prefix "run", two images, a mask
% that cannot be read, histogram reports on).
  names = {'run_obs.pgm', 'run_syn_init.pgm', 'run_syn_mask.pgm', 'run_quelmar_syn_0000.pgm', ...
           'run_quelmar_syn_seq_0.pgm', 'run_quelmar_syn_seq_1.pgm', 'run_quelmar_syn_Err.dat', ...
           'run_quelmar_syn_Histogram.dat'};
end
