// Network paths: the forms the system writes (\\SERVER\VOL\PATH, SERVER\VOL:PATH, VOL:PATH,
// X:PATH, a relative path), their parts, and the normal form of a server path.
#pragma once

#include <string>
#include <string_view>

namespace ql::corvanet {

struct CVPathParts {
  std::string server;
  int connection = 0;
  std::string volume;
  std::string directory;  // normalised, without the volume
};

int CVParsePath(std::string_view path, CVPathParts* parts);
// In place: '/' becomes '\'; up to the first ':' nothing changes; after it empty and "."
// components go and ".." takes the one before it away. A null path, or ".." with nothing
// before it, answers 899Ch.
int CVNormalisePath(std::string* path);

struct CVServerPath {
  int connection = 0;       // when asked for
  std::string server;
  std::string volume;
  std::string path;
  std::string volumeAndPath;  // VOL:PATH
};
// Splits "\\SERVER\VOL\PATH" (or "\\SERVER\VOL:PATH"); finds the server's connection when
// `findConnection` is set.
int CVSplitServerPath(std::string_view path, CVServerPath* parts, bool findConnection);

}  // namespace ql::corvanet
