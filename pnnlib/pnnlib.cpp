// The training-sample store.
#include "pnnlib.h"

// Reads records of a class number then n values; returns 0, or 1 after a cut-short record or a
// stream error.
int load_training_samples(FILE *stream, int n, int maxSamples,
                          TrainingSet &ts) {
  for (int k = 1; k <= MAX_TS_CLASSES; ++k) ts.counts[k] = 0;
  ts.highestClass = 0;
  int k;
  while (read_stream_int(stream, &k)) {
    int values[MAX_BANDS];
    for (int b = 0; b < n; ++b) {
      if (!read_stream_int(stream, &values[b])) {
        set_missing_number_error(stream);
        return 1;
      }
    }
    // The store has no room for other class numbers.
    if (k < 1 || k > MAX_TS_CLASSES) continue;
    // Later records of a full class are still read but dropped.
    if (ts.counts[k] < maxSamples) {
      for (int b = 0; b < n; ++b) ts.samples[k][ts.counts[k]][b] = values[b];
      ts.counts[k] += 1;
      if (k > ts.highestClass) ts.highestClass = k;
    }
  }
  // Ending without a stream error counts as success.
  return ferror(stream) ? 1 : 0;
}
