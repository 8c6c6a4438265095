// kesh-cli: entry point. Nothing is set up before dispatch; templates and the
// base circuit file are static data.
#include <string>
#include <vector>

#include "dispatch.h"

int main(int argc, char** argv) { return dispatch(std::vector<std::string>(argv + 1, argv + argc)); }
