// The cluster model: records, distances, one merge, the class bytes of
// positions and of many pixels at once; last, the plain references.
#include "clusterlib.h"

#include <cmath>
#include <cstring>
#include <new>

int32_t push_cluster(ClusterList &list, const float *mean, int n,
                     int32_t member) {
  Cluster c;
  std::memset(&c, 0, sizeof c);
  for (int k = 0; k < n; ++k) c.mean[k] = mean[k];
  c.count = 1;
  c.members = c.lastMember = NO_LINK;
  c.next = list.head;
  const size_t members = list.members.size();
  try {
    if (member >= 0) {
      list.members.push_back(ClusterMember{member, NO_LINK});
      c.members = c.lastMember = static_cast<int32_t>(members);
    }
    list.clusters.push_back(c);
  } catch (const std::bad_alloc &) {
    list.members.resize(members);  // shrinking allocates nothing
    return NO_LINK;
  }
  list.head = static_cast<int32_t>(list.clusters.size() - 1);
  ++list.size;
  return list.head;
}

namespace {

size_t walked_size(const ClusterList &list) {
  size_t size = 0;
  for (int32_t c = list.head; c != NO_LINK; c = list.clusters[c].next) ++size;
  return size;
}

}  // namespace

int list_order(const ClusterList &list, std::vector<int32_t> &order) {
  try {
    order.resize(walked_size(list));
  } catch (const std::bad_alloc &) {
    return 1;
  }
  size_t j = 0;
  for (int32_t c = list.head; c != NO_LINK; c = list.clusters[c].next)
    order[j++] = c;
  return 0;
}

double vector_distance(const float *a, const float *b, int n) {
  return std::sqrt(static_cast<double>(distance_sum(a, b, n)));
}

void merge_cluster_pair(ClusterList &list, int32_t first, int32_t second, int n,
                        int32_t before) {
  // The second cluster follows the first, so it is never the head.
  if (before == NO_LINK) {
    before = list.head;
    while (list.clusters[before].next != second)
      before = list.clusters[before].next;
  }

  Cluster &p = list.clusters[first];
  Cluster &q = list.clusters[second];
  const double total = static_cast<double>(p.count) + q.count;
  for (int k = 0; k < n; ++k)
    p.mean[k] = static_cast<float>((static_cast<double>(p.mean[k]) * p.count +
                                    static_cast<double>(q.mean[k]) * q.count) /
                                   total);
  p.count += q.count;
  if (q.members != NO_LINK) {
    if (p.members == NO_LINK)
      p.members = q.members;
    else
      list.members[p.lastMember].next = q.members;
    p.lastMember = q.lastMember;
  }
  list.clusters[before].next = q.next;
  q.next = NO_LINK;
  --list.size;
}

int class_table(const ClusterList &list, int n, ClassTable &table) {
  // As many entries as clusters: a list of millions of draws that nothing
  // merged may leave no room for them.
  const size_t clusters = walked_size(list);
  try {
    table.means.resize(clusters * MAX_BANDS);
    table.bytes.resize(clusters);
  } catch (const std::bad_alloc &) {
    return 1;
  }
  table.bands = n;
  size_t j = 0;
  for (int32_t c = list.head; c != NO_LINK; c = list.clusters[c].next, ++j) {
    for (int k = 0; k < MAX_BANDS; ++k)
      table.means[j * MAX_BANDS + k] = list.clusters[c].mean[k];
    table.bytes[j] = class_byte(static_cast<int64_t>(j) + 1);
  }
  return 0;
}

namespace {

constexpr int PIXEL_BLOCK = 64;

// One block of at most PIXEL_BLOCK pixels. The loops run across pixels so
// that they vectorise; each pixel's sum still adds its bands in order.
// 1.6x one pixel at a time over the whole bench/grenik.sh run (0.40 s
// against 0.25 s of processor time).
void classify_block(const ClassTable &table, const uint16_t *const *rows,
                    int x0, int count, uint8_t *out) {
  const int n = table.bands;
  float values[MAX_BANDS][PIXEL_BLOCK];
  for (int k = 0; k < n; ++k)
    for (int x = 0; x < count; ++x) values[k][x] = rows[k][x0 + x];
  float best[PIXEL_BLOCK];
  uint8_t cls[PIXEL_BLOCK];
  for (int x = 0; x < PIXEL_BLOCK; ++x) {
    best[x] = LARGEST_FLOAT;
    cls[x] = 0;
  }
  const size_t clusters = table.bytes.size();
  for (size_t c = 0; c < clusters; ++c) {
    const float *mean = &table.means[c * MAX_BANDS];
    float sum[PIXEL_BLOCK];
    for (int x = 0; x < count; ++x) sum[x] = 0.0f;
    for (int k = 0; k < n; ++k) {
      const float m = mean[k];
      for (int x = 0; x < count; ++x) {
        const float d = values[k][x] - m;
        sum[x] = sum[x] + d * d;
      }
    }
    const uint8_t byte = table.bytes[c];
    for (int x = 0; x < count; ++x) {
      const double d = std::sqrt(static_cast<double>(sum[x]));
      const bool nearer = d < best[x];
      best[x] = nearer ? static_cast<float>(d) : best[x];
      cls[x] = nearer ? byte : cls[x];
    }
  }
  std::memcpy(out + x0, cls, static_cast<size_t>(count));
}

}  // namespace

void nearest_cluster_classes(const ClassTable &table,
                             const uint16_t *const *rows, int count,
                             uint8_t *out) {
  for (int x0 = 0, m = 0; x0 < count; x0 += m) {
    m = count - x0 < PIXEL_BLOCK ? count - x0 : PIXEL_BLOCK;
    classify_block(table, rows, x0, m, out);
  }
}

// ---------------------------------------------------------------------------
// References (see clusterlib.h): no tool calls them; the tests hold the fast
// versions above and in merging.cpp to them.

ClusterPair find_closest_pair(const ClusterList &list, int n) {
  ClusterPair pair;
  float best = LARGEST_FLOAT;
  for (int32_t p = list.head; p != NO_LINK; p = list.clusters[p].next) {
    const float *a = list.clusters[p].mean;
    for (int32_t q = list.clusters[p].next; q != NO_LINK;
         q = list.clusters[q].next) {
      const double d = vector_distance(a, list.clusters[q].mean, n);
      if (d < best) {
        pair.first = p;
        pair.second = q;
        best = static_cast<float>(d);
      }
    }
  }
  return pair;
}

uint8_t nearest_cluster_class(const ClusterList &list, const uint16_t *samples,
                              int n) {
  float pixel[MAX_BANDS];
  for (int k = 0; k < n; ++k) pixel[k] = samples[k];
  uint8_t cls = 0;
  float best = LARGEST_FLOAT;
  int64_t position = 1;
  for (int32_t c = list.head; c != NO_LINK; c = list.clusters[c].next) {
    const double d = vector_distance(pixel, list.clusters[c].mean, n);
    if (d < best) {
      cls = class_byte(position);
      best = static_cast<float>(d);
    }
    ++position;
  }
  return cls;
}
