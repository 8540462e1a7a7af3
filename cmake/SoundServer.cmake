# SPDX-License-Identifier: GPL-3.0-or-later
# Real audio in tests: a private PulseAudio server (scripts/sound-server) as a CTest fixture.
#
#   sonmira_needs_sound_server(TEST_NAME...)
#
# makes each named test (registered with add_test) require the fixture. CTest then starts
# one server before the first such test, also when only some tests are selected with -R,
# and stops it after the last. The tests run one at a time and alone (they share the sink,
# two sounds at once would mix in a recording, and other tests competing for the processor
# make the output underrun), with this environment:
#   XDG_RUNTIME_DIR, PULSE_SERVER, PULSE_COOKIE  reach the server; PortAudio's ALSA default
#                                                device goes there through the pulse plugin
#   SONMIRA_SOUND_SERVER                         the server's folder (tests may skip without it)
#   SONMIRA_SOUND_SERVER_RATE                    the rate of its null sink "testsink" (mono,
#                                                16-bit); play files of this rate to keep
#                                                samples unchanged
# Record what was played with sonmira_test_audio's MonitorRecorder. Example, for a test
# program whose cases all need sound:
#   add_executable(sonmira_run_audio_tests TrialLoopAudioTest.cpp)
#   target_link_libraries(sonmira_run_audio_tests PRIVATE sonmira_test_audio GTest::gtest_main)
#   add_test(NAME run.TrialLoopAudio COMMAND sonmira_run_audio_tests)
#   sonmira_needs_sound_server(run.TrialLoopAudio)
# (Tests found by gtest_discover_tests cannot be named here: register the program with
# add_test; its output names each failing case.)

set(SONMIRA_SOUND_SERVER_RATE 48000)
set(SONMIRA_SOUND_SERVER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../scripts/sound-server)

# The server's socket path must stay within the 108 bytes a Unix socket name may have.
set(SONMIRA_SOUND_SERVER_DIR ${CMAKE_BINARY_DIR}/sound-server)
string(LENGTH "${SONMIRA_SOUND_SERVER_DIR}/pulse/native" _sonmira_socket_length)
if(_sonmira_socket_length GREATER 100)
  string(MD5 _sonmira_build_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${_sonmira_build_hash}" 0 12 _sonmira_build_hash)
  set(SONMIRA_SOUND_SERVER_DIR /tmp/sonmira-sound-server-${_sonmira_build_hash})
endif()

function(sonmira_needs_sound_server)
  get_property(fixture_defined GLOBAL PROPERTY SONMIRA_SOUND_SERVER_FIXTURE)
  if(NOT fixture_defined)
    add_test(NAME sound_server.start
             COMMAND ${SONMIRA_SOUND_SERVER_SCRIPT} start ${SONMIRA_SOUND_SERVER_DIR}
                     ${SONMIRA_SOUND_SERVER_RATE})
    add_test(NAME sound_server.stop
             COMMAND ${SONMIRA_SOUND_SERVER_SCRIPT} stop ${SONMIRA_SOUND_SERVER_DIR})
    set_tests_properties(sound_server.start PROPERTIES FIXTURES_SETUP SonmiraSoundServer)
    set_tests_properties(sound_server.stop PROPERTIES FIXTURES_CLEANUP SonmiraSoundServer)
    set_property(GLOBAL PROPERTY SONMIRA_SOUND_SERVER_FIXTURE TRUE)
  endif()
  set_tests_properties(${ARGN} PROPERTIES
    FIXTURES_REQUIRED SonmiraSoundServer
    RESOURCE_LOCK SonmiraSoundServer
    RUN_SERIAL TRUE
    ENVIRONMENT "XDG_RUNTIME_DIR=${SONMIRA_SOUND_SERVER_DIR};PULSE_SERVER=unix:${SONMIRA_SOUND_SERVER_DIR}/pulse/native;PULSE_COOKIE=${SONMIRA_SOUND_SERVER_DIR}/.config/pulse/cookie;SONMIRA_SOUND_SERVER=${SONMIRA_SOUND_SERVER_DIR};SONMIRA_SOUND_SERVER_RATE=${SONMIRA_SOUND_SERVER_RATE}")
endfunction()
