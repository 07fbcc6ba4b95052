# The entries of the jars that add_jar makes carry one date, not the time of
# the build, so that two builds of the same sources give the same jars: the
# time SOURCE_DATE_EPOCH gives (as Debian's package builds set it), else the
# earliest date a jar entry may have.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP tavro_jar_date "%Y-%m-%dT%H:%M:%SZ" UTC)
else()
  set(tavro_jar_date 1980-01-01T00:00:02Z)
endif()
set(Java_JAR_EXECUTABLE sh ${PROJECT_SOURCE_DIR}/cmake/jar_dated.sh ${tavro_jar_date} ${Java_JAR_EXECUTABLE})
