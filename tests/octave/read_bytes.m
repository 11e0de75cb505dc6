function bytes = read_bytes(name)
% The whole file as a row of uint8.
  [file, reason] = fopen(name, 'rb');
  assert(file >= 0, 'cannot open %s: %s', name, reason);
  bytes = fread(file, Inf, 'uint8=>uint8')';
  fclose(file);
end
