# Tests that drive the whole-file check against the store's own saves on the rollback journal
# run alone: beside a full suite's disk load a save's commit can hold the file past the
# check's busy wait (the check then cannot read, which the run would count against it).
set_tests_properties(
  "LateStoreCheckTest.ACheckCutShortAtEveryStartEndsWithinAFewStartsThoughEachSavesARecording"
  PROPERTIES RUN_SERIAL TRUE)
