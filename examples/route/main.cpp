// Routes request paths to the target of the longest registered prefix that
// ends at a whole path segment, the way a web server or proxy picks a
// handler: "/api/v2/admin" takes "/api/v2/admin/logs" but not
// "/api/v2/administrator", and a prefix ending in '/' takes all below it.
//
//   route TABLE [PATH...]
//
// TABLE holds one "prefix target" pair a line; blank lines and lines that
// begin with '#' are skipped. Each PATH given (or each line of standard
// input when none is) is printed with its target, or "-" when no prefix
// matches.
#include <tree/StringTree.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Routes {
  CStringTree prefixes; // each prefix's value indexes targets
  std::vector<std::string> targets;
};

bool Load(const char *path, Routes &routes) {
  std::ifstream table(path);
  if (!table) {
    std::cerr << "route: cannot read " << path << '\n';
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(table, line); ++number) {
    std::istringstream fields(line);
    std::string prefix, target;
    if (!(fields >> prefix) || prefix[0] == '#') {
      continue;
    }
    if (!(fields >> target)) {
      std::cerr << "route: " << path << ':' << number
                << ": a prefix needs a target\n";
      return false;
    }
    // One descent stores the prefix with its target's index; a prefix
    // given twice takes the later target.
    routes.prefixes.Assign(prefix,
                           static_cast<uint32_t>(routes.targets.size()));
    routes.targets.push_back(target);
  }
  return true;
}

void Route(const Routes &routes, const std::string &path) {
  const CStringTree::PrefixMatch match =
      routes.prefixes.LongestSegmentPrefixOf(path, '/');
  std::cout << path << ' ';
  if (match.count == 0) {
    std::cout << "-\n";
    return;
  }
  std::cout << routes.targets[match.value] << '\n';
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::cerr << "usage: route TABLE [PATH...]\n";
    return 2;
  }
  Routes routes;
  if (!Load(argv[1], routes)) {
    return 1;
  }
  if (argc > 2) {
    for (int i = 2; i < argc; ++i) {
      Route(routes, argv[i]);
    }
    return 0;
  }
  for (std::string path; std::getline(std::cin, path);) {
    Route(routes, path);
  }
  return 0;
}
