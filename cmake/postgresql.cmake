# VELMORA_PG_BINDIR: where initdb and postgres of Debian's postgresql package
# are (the newest version), for the tests and benchmarks that start a
# PostgreSQL server of their own; empty when none is installed.
file(GLOB velmora_pg_initdbs /usr/lib/postgresql/*/bin/initdb)
list(SORT velmora_pg_initdbs COMPARE NATURAL)
list(POP_BACK velmora_pg_initdbs velmora_pg_initdb)
if(NOT velmora_pg_initdb)
  find_program(velmora_pg_initdb initdb)
endif()
if(velmora_pg_initdb)
  get_filename_component(VELMORA_PG_BINDIR ${velmora_pg_initdb} DIRECTORY)
else()
  message(WARNING "initdb not found (Debian package postgresql): the PostgreSQL store tests will fail")
  set(VELMORA_PG_BINDIR "")
endif()
