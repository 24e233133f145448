/*
 * Holds the process's one service table, its pointers null at first.
 */
#include "core/fulltext_seam.h"

namespace ql::core {

FullTextServices& CurrentFullTextServices() {
  static FullTextServices services;
  return services;
}

}  // namespace ql::core
