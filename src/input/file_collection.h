// Finds every file of one kind under a directory, in walk order: a
// directory's own matching files first, then each subdirectory's whole
// subtree. That order is the order of the report's rows.
#pragma once

#include <string_view>
#include <vector>

#include "input/file_list.h"
#include "platform/directory_search.h"
#include "platform/host_files.h"

namespace tokensurvey {

// Appends to list every file under directory whose name matches pattern,
// listing directories through host. Directories whose names begin with "."
// are not entered, and each directory is walked once, at the first place the
// walk reaches it: a later path to it through links is passed over, so link
// cycles end and the walk is bounded by the number of distinct directories.
// A directory that cannot be listed is passed over: a missing
// root gives an empty list. But running out of descriptors or memory on the
// way is a failure (IoFailure, std::bad_alloc): the list would lack files.
void CollectFiles(HostFiles& host, FileList& list, const SourcePath& directory,
                  std::string_view pattern);

// Whether name matches a pattern of the form "*" followed by literal text,
// such as "*.h", ignoring ASCII letter case as the tool's first host did.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Puts a directory's entries in walk order, the same on every host: by the
// names' bytes with a-z read as A-Z, compared unsigned; names equal that way
// by their raw bytes.
void SortEntries(std::vector<DirectoryEntry>& entries);

}  // namespace tokensurvey
