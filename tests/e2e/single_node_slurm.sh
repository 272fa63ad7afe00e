# A Slurm cluster of one node for a test that runs as root: munged, slurmctld and slurmd on a key,
# a configuration, state and logs in one folder and on two free local ports. The machine's own
# Slurm and munge (their configuration, key and sockets) are neither read nor touched. Sourced.
#
#   slurm_start FOLDER     starts the cluster in FOLDER (made here) and exports SLURM_CONF, so
#                          that sbatch and the others use it; where it cannot (not root, a
#                          program missing, a daemon that does not come up), stops what it
#                          started and returns 1 with the reason in $slurm_why
#   slurm_stop             cancels the cluster's jobs and stops the daemons slurm_start started
#   slurm_wait SECONDS JOB...  waits until the jobs have left the queue; 1 after SECONDS
#   slurm_field FIELD JOB  the distinct values of FIELD (JobState, Reason, ...) over the job's tasks
# Every wait is bounded, so that a cluster that misbehaves ends the test instead of hanging it.
slurm_pids=()
slurm_why=

# slurm_alive PID: the process runs (a child that has ended but not yet been waited for does not).
slurm_alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${state:0:1}" != Z ]
}

# slurm_free_port: a local TCP port nothing listens on.
slurm_free_port() {
    local port try
    for try in 1 2 3 4 5 6 7 8 9 10; do
        port=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return 0; fi
    done
    return 1
}

slurm_start() {
    local folder=$1 program node name ctld_port slurmd_port deadline state last
    [ "$(id -u)" -eq 0 ] || { slurm_why="not root (the daemons run as root)"; return 1; }
    case ":$PATH:" in *:/usr/sbin:*) ;; *) PATH=$PATH:/usr/sbin ;; esac
    for program in munged slurmctld slurmd sbatch squeue scontrol scancel sinfo; do
        command -v "$program" >/dev/null ||
            { slurm_why="$program is not installed (bash scripts/install-deps.sh --tests installs munge and Slurm)"; return 1; }
    done
    mkdir -p "$folder/state" "$folder/spool" || { slurm_why="cannot make $folder"; return 1; }
    (umask 077 && head -c 1024 /dev/urandom >"$folder/munge.key") || { slurm_why="cannot write a munge key"; return 1; }
    node=$(timeout 10 slurmd -C 2>/dev/null | head -n 1)
    name=${node#NodeName=}
    name=${name%% *}
    [ -n "$name" ] && [ "$node" != "$name" ] || { slurm_why="slurmd -C gave no node line"; return 1; }
    ctld_port=$(slurm_free_port) && slurmd_port=$(slurm_free_port) && [ "$ctld_port" != "$slurmd_port" ] ||
        { slurm_why="no free local port"; return 1; }
    # Ports bound on the loopback address only; the jobs run as the submitting user, root.
    cat >"$folder/slurm.conf" <<EOF
ClusterName=nquillet-test
SlurmctldHost=$name(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
CommunicationParameters=NoInAddrAny
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$folder/munge.socket
StateSaveLocation=$folder/state
SlurmdSpoolDir=$folder/spool
SlurmctldPidFile=$folder/slurmctld.pid
SlurmdPidFile=$folder/slurmd.pid
SlurmctldLogFile=$folder/slurmctld.log
SlurmdLogFile=$folder/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
# A pass of the scheduler every second, not every minute: a job that waits for the array starts
# soon after it ends.
SchedulerParameters=sched_interval=1
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
$node NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
    export SLURM_CONF=$folder/slurm.conf
    # --force: the scratch folder lies in a world-writable /tmp, which munged would otherwise refuse.
    munged --foreground --force --socket="$folder/munge.socket" --key-file="$folder/munge.key" \
        --pid-file="$folder/munged.pid" --log-file="$folder/munged.log" --seed-file="$folder/munged.seed" \
        </dev/null >"$folder/munged.out" 2>&1 &
    slurm_pids+=($!)
    deadline=$((SECONDS + 10))
    until [ -S "$folder/munge.socket" ]; do
        if ! slurm_alive "${slurm_pids[0]}" || [ $SECONDS -ge $deadline ]; then
            slurm_why="munged did not start: $(tail -n 1 "$folder/munged.out")"
            slurm_stop
            return 1
        fi
        sleep 0.1
    done
    slurmctld -D -f "$SLURM_CONF" </dev/null >"$folder/slurmctld.out" 2>&1 &
    slurm_pids+=($!)
    slurmd -D -f "$SLURM_CONF" -N "$name" </dev/null >"$folder/slurmd.out" 2>&1 &
    slurm_pids+=($!)
    deadline=$((SECONDS + 20))
    until state=$(timeout 5 sinfo -h -o %t 2>/dev/null) && [ "$state" = idle ]; do
        if ! slurm_alive "${slurm_pids[1]}" || ! slurm_alive "${slurm_pids[2]}" || [ $SECONDS -ge $deadline ]; then
            # The last error that is not about MPI plugins or the first start's missing state.
            last=$(grep -h 'error\|fatal' "$folder/slurmctld.out" "$folder/slurmd.out" | grep -v -i 'pmix\|mpi\|state' | tail -n 1)
            slurm_why="slurmctld and slurmd did not come up (node state '$state')${last:+: $last}"
            slurm_stop
            return 1
        fi
        sleep 0.2
    done
}

slurm_stop() {
    local pid index deadline
    [ ${#slurm_pids[@]} -gt 0 ] || return 0
    if [ -n "${SLURM_CONF-}" ] && slurm_alive "${slurm_pids[1]-0}"; then
        timeout 5 scancel --user=root >/dev/null 2>&1
        deadline=$((SECONDS + 10))
        while [ $SECONDS -lt $deadline ] && [ -n "$(timeout 5 squeue -h -o %A 2>/dev/null)" ]; do sleep 0.2; done
    fi
    # slurmd first, munged last: each daemon stops while those it talks to still run.
    for ((index = ${#slurm_pids[@]} - 1; index >= 0; --index)); do
        pid=${slurm_pids[index]}
        kill -TERM "$pid" 2>/dev/null
        deadline=$((SECONDS + 10))
        while slurm_alive "$pid" && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
        slurm_alive "$pid" && kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    slurm_pids=()
    unset SLURM_CONF
}

slurm_wait() {
    local deadline=$((SECONDS + $1)) jobs
    shift
    jobs=$(IFS=,; echo "$*")
    while [ -n "$(timeout 5 squeue -h -j "$jobs" -t PD,CF,R,CG -o %A 2>/dev/null)" ]; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

slurm_field() {
    timeout 5 scontrol show job -o "$2" 2>/dev/null | grep -o "\\b$1=[^ ]*" | sed "s/^$1=//" | sort -u | tr '\n' ' ' |
        sed 's/ $//'
}
