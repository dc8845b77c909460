#pragma once

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

// Who may use a file: the permissions, group and access ACL (the POSIX ACL
// extended attributes) that Platform::FileReplacement gives its temporary
// file, created owner-only, before it takes the name, and who other than
// the user may change a folder that the user's private ones lie in. Any
// thread.
namespace Platform {

class AccountTables;

// The permissions a file gets when a program creates it in the folder asking
// for 0666: 0666 less the process's umask or, where the folder has a default
// ACL, what that ACL gives. A file created owner-only there (inheriting the
// default ACL's entries) ends as such a file once set to this mode. 0600
// when neither can be told.
mode_t newFileMode(const std::string& folder);

// Gives the open file what decided who may use `old`, the regular file of
// this user's at the path that it is to replace: old's group (when this
// user, root too, belongs to it), its access ACL or none, and its
// permissions. What cannot be kept is left out so that the file's use is no
// wider than old's: the owning group's rights go when the group cannot be
// kept, and the file is its owner's alone when the ACL cannot be. `narrowed` then says what was
// lost, in words that follow "The file ... was written, but "; empty when
// all was kept. False, with errno, when the file's permissions cannot be
// set.
bool keepAccess(int file, const std::string& path, const struct stat& old, std::string& narrowed);

// Gives the open file what a new file gets in the folder (newFileMode), but
// with no access ACL and its group's and others' rights at most those that
// `old`, another owner's regular file it is to replace, gave: that owner's
// grants are not this user's to copy, and this user's defaults (root's
// 0644, say) must not open up a file its owner kept closed. False, with
// errno, when the file's permissions cannot be set.
bool grantNoMoreThan(int file, const std::string& folder, const struct stat& old);

// Who other than the user may change the file or folder at the path (a
// link's target), whose status is given: AccountTables::whoElseMayChange
// from its owner, group and mode, and from its access ACL where it has one
// (a named user or group whose entry grants write within the mask). An ACL
// that cannot be read is taken for one that lets others write.
std::string whoElseMayChange(const std::string& path, const struct stat& status, uid_t user,
                             const AccountTables& accounts);

} // namespace Platform
