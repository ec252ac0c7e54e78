#pragma once

// The statements of the database stores, written once for SQLite and
// PostgreSQL (see Render for the words in braces). A running report is
// written only under its claim: lease_owner and attempt as the claim set
// them, so a worker whose claim ran out and was taken over writes nothing.

#include "service/store/sql.h"

namespace service::store::queries {

// Queue: the report ($1 id, $2 domain, $3 profile, $4 created ns, $5 total
// checks) unless $6 reports are unfinished or the ID is taken, then its
// first event ($2) if it was inserted.
inline constexpr Statement kCountUnfinished{
    "count_unfinished", "SELECT count(*) FROM reports WHERE status IN {unfinished}"};
inline constexpr Statement kInsertReport{
    "insert_report",
    "INSERT INTO reports (id, domain, profile, status, created_ns, total_checks, events) "
    "SELECT $1, $2, $3, {queued}, $4, $5, 1 "
    "WHERE (SELECT count(*) FROM reports WHERE status IN {unfinished}) < $6 "
    "ON CONFLICT (id) DO NOTHING"};
inline constexpr Statement kInsertFirstEvent{
    "insert_first_event",
    "INSERT INTO report_events (report_id, seq, body) SELECT id, 0, $2 FROM reports "
    "WHERE id = $1 AND created_ns = $3 "
    "AND NOT EXISTS (SELECT 1 FROM report_events WHERE report_id = $1)"};
inline constexpr Statement kInsertEvent{
    "insert_event", "INSERT INTO report_events (report_id, seq, body) VALUES ($1, $2, $3)"};

// Reading.
inline constexpr Statement kGetReport{
    "get_report",
    "SELECT id, domain, profile, status, created_ns, started_ns, completed_ns, summary "
    "FROM reports WHERE id = $1"};
inline constexpr Statement kGetChecks{
    "get_checks", "SELECT body FROM report_checks WHERE report_id = $1 ORDER BY position"};
inline constexpr Statement kGetEvents{
    "get_events",
    "SELECT r.status, e.seq, e.body FROM reports r "
    "LEFT JOIN report_events e ON e.report_id = r.id AND e.seq >= $2 "
    "WHERE r.id = $1 ORDER BY e.seq"};
inline constexpr Statement kListNewest{
    "list_newest",
    "SELECT id, domain, profile, status, created_ns, started_ns, completed_ns, summary "
    "FROM reports ORDER BY created_ns DESC, id DESC LIMIT $1"};
inline constexpr Statement kListKey{"list_key", "SELECT created_ns FROM reports WHERE id = $1"};
inline constexpr Statement kListBefore{
    "list_before",
    "SELECT id, domain, profile, status, created_ns, started_ns, completed_ns, summary "
    "FROM reports WHERE (created_ns, id) < ($2, $3) ORDER BY created_ns DESC, id DESC LIMIT $1"};

// Claims: the oldest queued report, or a running one whose claim ran out.
inline constexpr Statement kClaimPick{
    "claim_pick",
    "SELECT id, domain, profile, status, lease_owner, cancel_requested FROM reports "
    "WHERE status IN {unfinished} AND (status = {queued} OR lease_expires_ms < {now}) "
    "ORDER BY created_ns, id LIMIT 1 {skip_locked}"};
// $1 id, $2 owner, $3 lease ms, $4 started ns, $5 events the claim publishes.
inline constexpr Statement kClaimTake{
    "claim_take",
    "UPDATE reports SET status = {running}, lease_owner = $2, lease_expires_ms = {now} + $3, "
    "attempt = attempt + 1, started_ns = $4, events = events + $5 "
    "WHERE id = $1 RETURNING attempt, events - $5"};
// The same in one statement, for a database that several instances share:
// picks the report (skipping those another instance is taking), claims it
// ($1 owner, $2 lease ms, $3 started ns), deletes what an earlier claim
// wrote, and returns what the worker needs: id, domain, profile, status and
// owner before the claim, cancel_requested, attempt. The event a report
// claimed again publishes is written under the claim afterwards.
inline constexpr Statement kClaimShared{
    "claim_shared",
    "WITH picked AS (SELECT id, status, lease_owner FROM reports "
    "WHERE status IN {unfinished} AND (status = {queued} OR lease_expires_ms < {now}) "
    "ORDER BY created_ns, id LIMIT 1 {skip_locked}), "
    "taken AS (UPDATE reports r SET status = {running}, lease_owner = $1, "
    "lease_expires_ms = {now} + $2, attempt = r.attempt + 1, started_ns = $3 FROM picked "
    "WHERE r.id = picked.id RETURNING r.id, r.domain, r.profile, picked.status, "
    "picked.lease_owner, r.cancel_requested, r.attempt), "
    "gone AS (DELETE FROM report_checks WHERE report_id IN (SELECT id FROM taken)) "
    "SELECT * FROM taken"};
inline constexpr Statement kDeleteChecks{"delete_checks",
                                         "DELETE FROM report_checks WHERE report_id = $1"};
// A run's writes go in one batch: kNextEvents first, which takes the next
// $4 sequence numbers under the claim ($1 id, $2 owner, $3 attempt) and
// returns the first (no row: the claim is gone); then the statements below,
// which write only under the claim too.
inline constexpr Statement kNextEvents{
    "next_events",
    "UPDATE reports SET events = events + $4 "
    "WHERE id = $1 AND lease_owner = $2 AND attempt = $3 AND status = {running} "
    "RETURNING events - $4, cancel_requested"};
// $4 position, $5 the Result.
inline constexpr Statement kClaimedCheck{
    "claimed_check",
    "INSERT INTO report_checks (report_id, position, body) SELECT id, $4, $5 FROM reports "
    "WHERE id = $1 AND lease_owner = $2 AND attempt = $3"};
// The event $4 places before the end of those kNextEvents took; $5 the event.
inline constexpr Statement kClaimedEvent{
    "claimed_event",
    "INSERT INTO report_events (report_id, seq, body) SELECT id, events - $4, $5 FROM reports "
    "WHERE id = $1 AND lease_owner = $2 AND attempt = $3"};
// The report ends: $4 status, $5 completed ns, $6 summary.
inline constexpr Statement kEnd{
    "end",
    "UPDATE reports SET status = $4, completed_ns = $5, summary = $6, lease_owner = NULL, "
    "lease_expires_ms = NULL WHERE id = $1 AND lease_owner = $2 AND attempt = $3"};
// A whole step in one statement, for a database that several instances
// share (PostgreSQL: one statement to plan and run instead of one per row):
// the next sequence numbers under the claim ($1 id, $2 owner, $3 attempt)
// for the $4 events of $5 (a text[]), the check $7 at position $6 unless
// NULL, and the end ($8 status, $9 completed ns, $10 summary) unless $8 is
// NULL. Returns what kNextEvents returns; no row: the claim is gone and
// nothing was written.
inline constexpr Statement kStepShared{
    "step_shared",
    "WITH n AS (UPDATE reports SET events = events + $4, status = coalesce(CAST($8 AS text), "
    "status), "
    "completed_ns = coalesce(CAST($9 AS bigint), completed_ns), "
    "summary = coalesce(CAST($10 AS text), summary), "
    "lease_owner = CASE WHEN $8 IS NULL THEN lease_owner END, "
    "lease_expires_ms = CASE WHEN $8 IS NULL THEN lease_expires_ms END "
    "WHERE id = $1 AND lease_owner = $2 AND attempt = $3 AND status = {running} "
    "RETURNING events - $4 AS first, cancel_requested), "
    "e AS (INSERT INTO report_events (report_id, seq, body) SELECT $1, n.first + b.i - 1, b.body "
    "FROM n, unnest(CAST($5 AS text[])) WITH ORDINALITY AS b(body, i)), "
    "c AS (INSERT INTO report_checks (report_id, position, body) "
    "SELECT $1, CAST($6 AS integer), CAST($7 AS text) FROM n WHERE $7 IS NOT NULL) "
    "SELECT first, cancel_requested FROM n"};
// Back to the queue when this instance stops, without the results so far.
inline constexpr Statement kClaimedChecksGone{
    "claimed_checks_gone",
    "DELETE FROM report_checks WHERE report_id = $1 AND EXISTS (SELECT 1 FROM reports "
    "WHERE id = $1 AND lease_owner = $2 AND attempt = $3)"};
inline constexpr Statement kRelease{
    "release",
    "UPDATE reports SET status = {queued}, lease_owner = NULL, lease_expires_ms = NULL, "
    "started_ns = NULL WHERE id = $1 AND lease_owner = $2 AND attempt = $3"};
// The heartbeat: the claim ($1 id, $2 owner, $3 attempt) of a report this
// instance runs lasts $4 ms more; no row: the claim is gone. A claim whose
// run has stopped here (it could not write) is not renewed and runs out.
inline constexpr Statement kRenew{
    "renew",
    "UPDATE reports SET lease_expires_ms = {now} + $4 "
    "WHERE id = $1 AND lease_owner = $2 AND attempt = $3 AND status = {running} "
    "RETURNING cancel_requested"};
// After a restart of the one service on an SQLite file: its reports left
// running are claimed again at once.
inline constexpr Statement kExpireAll{
    "expire_all", "UPDATE reports SET lease_expires_ms = 0 WHERE status = {running}"};

// Cancel.
inline constexpr Statement kCancelPick{
    "cancel_pick",
    "SELECT status, domain, profile, total_checks FROM reports WHERE id = $1 "
    "{for_update}"};
// $2 completed ns, $3 summary, $4 the cancelled status.
inline constexpr Statement kCancelQueued{
    "cancel_queued",
    "UPDATE reports SET status = $4, completed_ns = $2, summary = $3, "
    "events = events + 1 WHERE id = $1 AND status = {queued} RETURNING events - 1"};
inline constexpr Statement kRequestCancel{
    "request_cancel",
    "UPDATE reports SET cancel_requested = 1 WHERE id = $1 AND status = {running}"};

// Retention: finished reports created before $1; and those past the newest
// $1 finished ones ($2: no limit beyond).
inline constexpr Statement kPruneOld{
    "prune_old", "DELETE FROM reports WHERE status IN {finished} AND created_ns < $1"};
inline constexpr Statement kPruneMany{
    "prune_many",
    "DELETE FROM reports WHERE id IN (SELECT id FROM reports WHERE status IN {finished} "
    "ORDER BY created_ns DESC, id DESC LIMIT $2 OFFSET $1)"};

}  // namespace service::store::queries
