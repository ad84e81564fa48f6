// The link-characteristics table ILNCHR and the ordering of the structure
// tables by their structure nodes.
#pragma once
#include <array>

#include "model/state.hpp"

namespace kvl {

// Fills rows 1..LK_COUNT of ILNCHR from the links and node types:
//  1 node count, 2 first node, 3 upstream connection (0 source, 1 link
//  start or one-node link, 2 junction), 4 second upstream node of the first
//  node, 5 first node, 6 node below the last node, 7 link kind 1..9.
// Also checks that the one-node structure links of every kind pair one to
// one with the records of that kind's table. Fatal errors go through
// err_handler ("kvllnk").
void kvllnk(Network& net, const StructureRecords& st);

// Puts the bridge, culvert, drop and other-structure arrays in the node
// order of their structure nodes (element k takes record *_RECNO(k)).
void db_st_order(StructureRecords& st);

// Element k of `a` takes the old element rec[k], k = 1..count, working
// from a copy.
template <class T, std::size_t N>
void db_perm(std::array<T, N>& a, const std::array<int, N>& rec, int count) {
  const std::array<T, N> old = a;
  for (int k = 1; k <= count; ++k)
    a[static_cast<std::size_t>(k)] = old[static_cast<std::size_t>(rec[static_cast<std::size_t>(k)])];
}
template <std::size_t N>
void db_perm_int(std::array<int, N>& a, const std::array<int, N>& rec, int count) {
  db_perm(a, rec, count);
}
template <std::size_t N>
void db_perm_real(std::array<float, N>& a, const std::array<int, N>& rec, int count) {
  db_perm(a, rec, count);
}

// Row k of a law array takes the first nseg[rec[k]] entries of old row
// rec[k] (nseg as it stood before its own reordering); the rest of row k
// stays as it was.
void db_perm_rows(std::array<std::array<float, MF_MAXSEG + 1>, MAX_MF + 1>& law,
                  const std::array<int, MAX_MF + 1>& rec, const std::array<int, MAX_MF + 1>& nseg,
                  int count);

}  // namespace kvl
