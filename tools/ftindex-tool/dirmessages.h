// What the tool says of the database in a directory: every message about it names the directory,
// and "file parms not found" comes with a line that says how to go on.
#pragma once

#include <string>
#include <string_view>

namespace ftindex::tool {

// Where a message is about: the database directory as the user gave it ("" for the working
// directory) and its resolved name, as io::directoryName gives it.
struct Place {
  std::string given;
  std::string resolved;

  // The name a message puts in front of itself: the one given, or the working directory's
  // resolved name.
  const std::string& shown() const { return given.empty() ? resolved : given; }
};

// True when `message` names `place`: its resolved name as a whole path ("... /abs/notes is in
// use ..."), or a path that begins with the directory as given ("cannot open notes/TEXTFILE").
bool namesPlace(std::string_view message, const Place& place);

// `message`, a line or more about the database at `place`, as the tool says it: "ftindex-tool: ",
// the place's name and ": " unless the message names it already, then the message without the
// console's own "ftindex: ", ending with a newline.
std::string aboutDatabase(std::string_view message, const Place& place);

// What the directory of a database without parms holds.
enum class Found { NoDirectory, NoDatabase, DatabaseFiles };

// The line said after "file parms not found" for `place` as `found` found it: that the directory
// does not exist, or what parms holds and how to make it, by add for a new database or by hand
// beside database files that lost theirs.
std::string parmsHelp(const Place& place, Found found);

}  // namespace ftindex::tool
