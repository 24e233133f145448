// Scratch folders and whole-file reads and writes for tests that hand files to a child.
#pragma once

#include <string>

namespace ql::testsupport {

// A fresh empty folder in the temporary directory, named after `name`, this process and a
// count; removed when the test process ends.
std::string FreshFolder(const std::string& name);

// The bytes of the file at `path` ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace ql::testsupport
