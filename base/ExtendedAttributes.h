// What a copy of a file carries beyond its owner and permission bits: its access control list and the
// user's extended attributes.
#pragma once

namespace belfrey {

// Makes the access control list (system.posix_acl_access) and the user.* attributes of `to` those of
// `from`: each is set, and those `from` lacks are removed (an inherited default ACL included). Returns 0 or
// the errno of what could not be carried over, since a file that loses its ACL may be read by those the ACL
// shut out. A user.* attribute that the file system of `to` cannot hold is left behind, as cp does.
// Other namespaces stay as they are: a file's capabilities describe its old content (the system drops them
// on every write), and its security label is for the system to set. `from` may be opened with O_PATH.
[[nodiscard]] int CopyExtendedAttributes(int from, int to);

} // namespace belfrey
