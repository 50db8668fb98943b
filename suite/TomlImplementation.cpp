// toml++ compiled into this room instead of linked as its shared object: the tool and plomik
// then load one library fewer at exec (the tool only writes a case when asked to). Every other
// file of the room includes the header with TOML_HEADER_ONLY=0 and uses what is built here.
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
