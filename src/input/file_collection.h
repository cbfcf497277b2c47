// Finds every file of one kind under a directory, in walk order: a
// directory's own matching files first, then each subdirectory's whole
// subtree. That order is the order of the report's rows.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "input/file_list.h"
#include "platform/directory_search.h"
#include "platform/host_files.h"

namespace tokensurvey {

// One kind of file a walk collects: the files whose names match pattern go
// to list, in walk order.
struct FileKind {
  std::string_view pattern;
  FileList* list;
};

// Appends to each kind's list every file under directory whose name matches
// its pattern, listing each directory through host once for all kinds.
// Directories whose names begin with "." are not entered, and each
// directory is walked at most once, at the first place the walk reaches it
// (by its DirectoryId, known once it is open and before it is read): a
// later path to it, through a link, is passed over unread, which also ends
// link cycles. A directory that cannot be opened or listed is passed over:
// a missing root gives empty lists. But running out of descriptors or
// memory on the way is a failure (IoFailure, std::bad_alloc): the lists
// would lack files.
void CollectFiles(HostFiles& host, const SourcePath& directory, std::span<const FileKind> kinds);

// The same walk for one kind of file alone.
void CollectFiles(HostFiles& host, FileList& list, const SourcePath& directory,
                  std::string_view pattern);

// Whether name matches a pattern of the form "*" followed by literal text,
// such as "*.h", ignoring ASCII letter case as the tool's first host did.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Whether name a comes before name b in walk order, the same on every host:
// by the names' bytes with a-z read as A-Z, compared unsigned; names equal
// that way by their raw bytes.
bool NameComesFirst(std::string_view a, std::string_view b);

// Puts a directory's entries in walk order.
void SortEntries(DirectoryListing& listing);

}  // namespace tokensurvey
