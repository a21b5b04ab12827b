// Command-line parsing and the folders of both programs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kelvane/Error.h"

namespace frontends {

// Partsmith: "-i" input targets mapping parameter-settings, "/JP" "/CN" "/EN", "-ip", "-log",
// "-notskip". Every argument is compared whole and case-sensitively; unknown ones are ignored.
// False when "-i" lacks values or one of its values is empty.
bool GetArgs(const std::vector<std::string>& args, std::string& inputPath, std::string& targetsPath,
             std::string& mappingPath, std::string& parameterSettingsPath, bool& isIndependentProcess,
             bool& isOutputLogFile, bool& isNotSkipCreate);

// Outfeed: "-i" settings, the language arguments, "-ip" (into debugIndependentProcess),
// "-log". "-notskip" is no option of Outfeed and is ignored.
bool GetArgs(const std::vector<std::string>& args, bool& debugIndependentProcess, std::string& inputPath,
             bool& isOutputLogFile);

// What a program says of a command line that GetArgs refuses: one line naming what is
// missing, in the terms of the usage, then the usage. Empty for a usable command line.
std::vector<std::string> PartsmithArgsRefusal(const std::vector<std::string>& args);
std::vector<std::string> OutfeedArgsRefusal(const std::vector<std::string>& args);
// What a program says of the arguments that GetArgs ignores: one line for each, however often
// it is given, with the nearest known arguments (all that are equally near) or, near none, the
// list of them.
std::vector<std::string> PartsmithArgsIgnored(const std::vector<std::string>& args);
std::vector<std::string> OutfeedArgsIgnored(const std::vector<std::string>& args);

// A path or an argument as a message names it, and a value of a user's file, a peer or the
// environment, cut where it is long (kelvane/Error.h).
using kelvane::Quoted;
using kelvane::QuotedValue;
// The folder that holds the running program.
std::string ProgramFolder();
// The folder of the templates, with its trailing "/": beside the program in the build tree,
// share/mepbridge/Templates of the installed tree.
std::string TemplatesFolder();

}  // namespace frontends
