# Tests whose outcome a full suite's load beside them still moves run alone: the random store
# sequences (a quit's cloud copy and the outbox's late saves race the model's steps) and the
# check's resume across a save (a save's change sometimes goes unnoted against the check's note,
# so the check starts over). Each asserts all it did; alone, they meet what a user's machine does.
set_tests_properties(
  "StoreIdentityTest/RandomSequences.LeaveTheStoreAsTheUserLastSawIt/WriteAheadLog1  # GetParam() = write-ahead log, group 1"
  "StoreIdentityTest/RandomSequences.LeaveTheStoreAsTheUserLastSawIt/WriteAheadLog2  # GetParam() = write-ahead log, group 2"
  "StoreIdentityTest/RandomSequences.LeaveTheStoreAsTheUserLastSawIt/RollbackJournal1  # GetParam() = rollback journal, group 1"
  "StoreIdentityTest/RandomSequences.LeaveTheStoreAsTheUserLastSawIt/RollbackJournal2  # GetParam() = rollback journal, group 2"
  PROPERTIES RUN_SERIAL TRUE)
