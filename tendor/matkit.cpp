// Double-precision matrix kit: allocation and element operations.
#include "matkit.h"

#include "console.h"

// ---------------------------------------------------------------------------
// Allocation and release

DoubleMatrix allocate_double_matrix(int lr, int ur, int lc, int uc) {
  // Rows lr..ur and columns lc..uc, indexed from the caller's bounds; a failed request goes out
  // with NO_MEMORY_MESSAGE.
  return allocate_matrix_blocks<double>(lr, ur, lc, uc, NO_MEMORY_MESSAGE);
}

DoubleVector allocate_double_vector(int lo, int hi) {
  return allocate_vector_block<double>(lo, hi, NO_MEMORY_MESSAGE);
}

IntVector allocate_int_vector(int lo, int hi) {
  // Integer vectors hold std::int32_t elements, so they are released through numlib's
  // free_integer_vector rather than free_double_vector.
  return allocate_vector_block<std::int32_t>(lo, hi, NO_MEMORY_MESSAGE);
}

// Release walks the row blocks lr..ur only, so the lower column bound is not needed.
void free_double_matrix(DoubleMatrix m, int lr, int ur, int /*lc*/) {
  release_matrix_blocks(m, lr, ur);
}

void free_double_vector(DoubleVector v, int /*lo*/) { release_vector_block(v); }

// ---------------------------------------------------------------------------
// Inner products

double dot_row_col_double(int lo, int hi, int i, int j, DoubleMatrix a,
                          DoubleMatrix b) {
  double s = 0.0;
  // Example: lo = 2, hi = 1 skips the loop and returns 0.0, which the eigen solver relies on for
  // empty leading ranges.
  for (int k = lo; k <= hi; ++k) s += a[i][k] * b[k][j];
  return s;
}

double dot_row_vec(int lo, int hi, int i, DoubleMatrix a, DoubleVector v) {
  double s = 0.0;
  // The row pointer is fetched once; the loop then walks one row of a contiguously.
  const DoubleVector row = a[i];
  for (int k = lo; k <= hi; ++k) s += row[k] * v[k];
  return s;
}

double dot_col_col(int lo, int hi, int i, int j, DoubleMatrix a,
                   DoubleMatrix b) {
  double s = 0.0;
  // Walks down two columns; with a == b and i == j this gives the squared length of column i over
  // lo..hi.
  for (int k = lo; k <= hi; ++k) s += a[k][i] * b[k][j];
  return s;
}

double dot_row_row_double(int lo, int hi, int i, int j, DoubleMatrix a,
                          DoubleMatrix b) {
  double s = 0.0;
  const DoubleVector ra = a[i];
  const DoubleVector rb = b[j];
  for (int k = lo; k <= hi; ++k) s += ra[k] * rb[k];
  return s;
}

double dot_col_vec(int lo, int hi, int i, DoubleMatrix a, DoubleVector v) {
  double s = 0.0;
  for (int k = lo; k <= hi; ++k) s += a[k][i] * v[k];
  return s;
}

double dot_vec_offset(int lo, int hi, int shift, DoubleVector v,
                      DoubleVector w) {
  double s = 0.0;
  // With shift 0 and v == w this is the squared Euclidean length, as the inverse iteration uses
  // it.
  for (int k = lo; k <= hi; ++k) s += v[k] * w[k + shift];
  return s;
}

// ---------------------------------------------------------------------------
// Scaled additions and rotations

void add_scaled_vec_to_col(int lo, int hi, int i, DoubleMatrix a,
                           DoubleVector v, double x) {
  for (int k = lo; k <= hi; ++k) a[k][i] = a[k][i] + v[k] * x;
}

void add_scaled_col_to_col(int lo, int hi, int i, int j, DoubleMatrix a,
                           DoubleMatrix b, double x) {
  // When a and b are the same matrix, b[k][j] is read before a[k][i] is written within each k.
  for (int k = lo; k <= hi; ++k) a[k][i] = a[k][i] + b[k][j] * x;
}

void add_scaled_col_to_vec(int lo, int hi, int i, DoubleVector v,
                           DoubleMatrix a, double x) {
  for (int k = lo; k <= hi; ++k) v[k] = v[k] + a[k][i] * x;
}

void rotate_columns(int lo, int hi, int i, int j, DoubleMatrix a, double cs,
                    double sn) {
  for (int k = lo; k <= hi; ++k) {
    const DoubleVector row = a[k];
    // Both old values are held before either is written, so each new value uses the old pair; cs =
    // 0, sn = 1 gives row[i] = q, row[j] = -p.
    double p = row[i];
    double q = row[j];
    row[i] = cs * p + sn * q;
    row[j] = cs * q - sn * p;
  }
}

void rotate_rows(int lo, int hi, int i, int j, DoubleMatrix a, double cs,
                 double sn) {
  // Both rows are fetched once, outside the loop.
  const DoubleVector ri = a[i];
  const DoubleVector rj = a[j];
  for (int k = lo; k <= hi; ++k) {
    double p = ri[k];
    double q = rj[k];
    ri[k] = cs * p + sn * q;
    rj[k] = cs * q - sn * p;
  }
}
