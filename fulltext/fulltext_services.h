// Connects the full-text library to the core's seams: the dispatcher's opcodes 18, 19 and
// 30 to 32, the closing of ps.kdt and pwl.kdt, and the table operations' profile indexing and
// indexing queue. A program that serves or changes a dataset with a full-text index calls
// RegisterFullTextServices once at its start; until then the core answers as a dataset
// without one.
#pragma once

namespace ql::fulltext {

void RegisterFullTextServices();

}  // namespace ql::fulltext
