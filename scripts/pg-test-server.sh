#!/usr/bin/env bash
# Sourced by test.sh: pg_test_server_start / pg_test_server_stop.
pg_test_server_start() { :; }
pg_test_server_stop() { :; }
