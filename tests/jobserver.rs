//! build.rs's jobserver client: it takes and gives back tokens through a
//! real FIFO, and refuses descriptors that are not one pipe's two ends, so
//! that a stale CARGO_MAKEFLAGS cannot make it block on some other file.
#![cfg(unix)]

#[path = "../core_build/jobserver.rs"]
mod jobserver;

use jobserver::Jobserver;
use std::io::{Read, Write};
use std::path::PathBuf;
use std::process::Command;

#[test]
fn tokens_go_round_a_fifo_jobserver() {
    let dir = PathBuf::from(env!("CARGO_TARGET_TMPDIR")).join("jobserver");
    std::fs::create_dir_all(&dir).unwrap();
    let fifo = dir.join("tokens");
    let _ = std::fs::remove_file(&fifo);
    if !Command::new("mkfifo")
        .arg(&fifo)
        .status()
        .map_or(false, |s| s.success())
    {
        eprintln!("mkfifo unavailable: not checked");
        return;
    }
    // Opened read-write, as make does, so neither side waits for the other.
    let mut make = std::fs::OpenOptions::new()
        .read(true)
        .write(true)
        .open(&fifo)
        .unwrap();
    make.write_all(b"+").unwrap();

    let flags = format!(
        "-j --jobserver-fds=1,2 --jobserver-auth=fifo:{}",
        fifo.display()
    );
    let mut client = Jobserver::from_makeflags(&flags).expect("a usable fifo jobserver");
    assert_eq!(client.acquire(), Some(b'+'));
    client.release(b'+');
    let mut back = [0u8; 1];
    make.read_exact(&mut back).unwrap();
    assert_eq!(&back, b"+");
}

#[test]
fn descriptors_that_are_not_one_pipe_are_refused() {
    for flags in &[
        "",
        "-j",
        "--jobserver-auth=",
        "--jobserver-auth=3",
        "--jobserver-auth=-1,-1",
        "--jobserver-auth=x,y",
        // Not open in this process.
        "--jobserver-auth=900,901",
        // Open, but standard input and a file, not a pipe's two ends.
        "--jobserver-auth=0,2",
        "--jobserver-auth=fifo:/nonexistent/fifo",
    ] {
        assert!(Jobserver::from_makeflags(flags).is_none(), "{:?}", flags);
    }
}
