//! build.rs's jobserver client: it takes and gives back tokens through a
//! real FIFO, named by path or by inherited descriptors, never waits when
//! there is none, and refuses descriptors that are not one pipe's two ends.
#![cfg(all(unix, any(target_os = "linux", target_os = "macos")))]

#[path = "../core_build/jobserver.rs"]
mod jobserver;

use jobserver::Jobserver;
use std::fs::File;
use std::io::{Read, Write};
use std::os::unix::io::AsRawFd;
use std::path::PathBuf;
use std::process::Command;

/// A FIFO holding one token, opened read-write as make does.
fn fifo(name: &str) -> Option<(PathBuf, File)> {
    let dir = PathBuf::from(env!("CARGO_TARGET_TMPDIR")).join("jobserver");
    std::fs::create_dir_all(&dir).unwrap();
    let path = dir.join(name);
    let _ = std::fs::remove_file(&path);
    if !Command::new("mkfifo")
        .arg(&path)
        .status()
        .map_or(false, |s| s.success())
    {
        eprintln!("mkfifo unavailable: not checked");
        return None;
    }
    let mut make = std::fs::OpenOptions::new()
        .read(true)
        .write(true)
        .open(&path)
        .unwrap();
    make.write_all(b"+").unwrap();
    Some((path, make))
}

fn take_one_then_none(client: &mut Jobserver, make: &mut File) {
    assert_eq!(client.try_acquire(), Ok(Some(b'+')));
    // The pipe is empty now: the client must not wait.
    assert_eq!(client.try_acquire(), Ok(None));
    client.release(b'+');
    let mut back = [0u8; 1];
    make.read_exact(&mut back).unwrap();
    assert_eq!(&back, b"+");
}

#[test]
fn tokens_go_round_a_fifo_named_by_path() {
    let (path, mut make) = match fifo("by_path") {
        Some(fifo) => fifo,
        None => return,
    };
    let flags = format!(
        "-j --jobserver-fds=1,2 --jobserver-auth=fifo:{}",
        path.display()
    );
    let mut client = Jobserver::from_makeflags(&flags).expect("a usable fifo jobserver");
    take_one_then_none(&mut client, &mut make);
}

#[cfg(target_os = "linux")]
#[test]
fn tokens_go_round_a_pipe_named_by_descriptors() {
    let (path, mut make) = match fifo("by_fds") {
        Some(fifo) => fifo,
        None => return,
    };
    let read = File::open(&path).unwrap();
    let write = std::fs::OpenOptions::new().write(true).open(&path).unwrap();
    let flags = format!(
        "-j --jobserver-auth={},{}",
        read.as_raw_fd(),
        write.as_raw_fd()
    );
    let mut client = Jobserver::from_makeflags(&flags).expect("a usable pipe jobserver");
    take_one_then_none(&mut client, &mut make);
    // The descriptors are still open and blocking for their owner.
    drop((read, write));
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
        // Open, but standard input and standard error, not a pipe's two ends.
        "--jobserver-auth=0,2",
        "--jobserver-auth=fifo:/nonexistent/fifo",
    ] {
        assert!(Jobserver::from_makeflags(flags).is_none(), "{:?}", flags);
    }
}
