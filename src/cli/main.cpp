/*
 * Runs the command-line tool on its arguments, with diagnostics configured from the environment
 * first.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "platform/Diagnostics.h"

int main(int argc, char** argv) {
  skarvel::ConfigureDiagnosticsFromEnvironment();
  std::vector<std::string> args(argv + 1, argv + argc);
  return skarvel::cli::RunCli(args, std::cout, std::cerr);
}
