//! A client of the jobserver cargo hands to build scripts (GNU make's
//! protocol: one byte read from a pipe is one more process we may run; it
//! is written back when that process ends). The build script itself holds
//! one implicit token, so its first compile needs none.
//!
//! Tokens are polled, never waited for: a compile of ours that ends while
//! we wait would leave our own token idle. Polling needs a read that does
//! not block, which std offers only through a fresh open of the pipe with
//! `O_NONBLOCK` (a FIFO's path, or /proc/self/fd on Linux); where neither
//! is possible the client is not used and NUM_JOBS alone limits the build.

use std::fs::File;
#[cfg(unix)]
use std::io::{Read, Write};

/// `O_NONBLOCK` where it is known; std has no name for it.
const O_NONBLOCK: Option<i32> = if cfg!(all(
    target_os = "linux",
    any(
        target_arch = "x86",
        target_arch = "x86_64",
        target_arch = "arm",
        target_arch = "aarch64",
        target_arch = "riscv64",
        target_arch = "powerpc64",
        target_arch = "s390x"
    )
)) {
    Some(0o4000)
} else if cfg!(any(
    target_os = "macos",
    target_os = "ios",
    target_os = "freebsd",
    target_os = "netbsd",
    target_os = "openbsd",
    target_os = "dragonfly"
)) {
    Some(0x4)
} else {
    None
};

pub struct Jobserver {
    /// Our own open of the pipe, non-blocking.
    read: File,
    /// The end tokens go back to (never closed: it may be cargo's).
    write: std::mem::ManuallyDrop<File>,
}

impl Jobserver {
    /// The jobserver `CARGO_MAKEFLAGS` names, when it is usable here:
    /// `--jobserver-auth=fifo:PATH`, or `--jobserver-auth=R,W` with R and W
    /// the two ends of one pipe this process inherited.
    #[cfg(unix)]
    pub fn from_makeflags(makeflags: &str) -> Option<Jobserver> {
        use std::fs::OpenOptions;
        use std::mem::ManuallyDrop;
        use std::os::unix::fs::{FileTypeExt, MetadataExt, OpenOptionsExt};
        use std::os::unix::io::FromRawFd;

        let nonblocking = O_NONBLOCK?;
        let auth = makeflags
            .split_whitespace()
            .filter_map(|w| {
                w.strip_prefix("--jobserver-auth=")
                    .or_else(|| w.strip_prefix("--jobserver-fds="))
            })
            .next_back()?;
        // Read-write, so that opening never waits for a writer.
        let open = |path: &str, flags: i32| {
            OpenOptions::new()
                .read(true)
                .write(true)
                .custom_flags(flags)
                .open(path)
                .ok()
        };
        let (read, write) = if let Some(path) = auth.strip_prefix("fifo:") {
            (open(path, nonblocking)?, ManuallyDrop::new(open(path, 0)?))
        } else {
            let mut fds = auth.split(',').map(|n| n.parse::<i32>());
            let (read_fd, write_fd) = match (fds.next(), fds.next()) {
                (Some(Ok(r)), Some(Ok(w))) if r >= 0 && w >= 0 => (r, w),
                _ => return None,
            };
            // SAFETY: never dropped, so the descriptor stays open whoever
            // owns it; only written to once checked below to be an end of
            // the very pipe whose other end we open.
            let write = ManuallyDrop::new(unsafe { File::from_raw_fd(write_fd) });
            let inherited = ManuallyDrop::new(unsafe { File::from_raw_fd(read_fd) });
            let (r, w) = (inherited.metadata().ok()?, write.metadata().ok()?);
            if !r.file_type().is_fifo() || !w.file_type().is_fifo() || r.ino() != w.ino() {
                return None;
            }
            // A new open of the pipe, so that O_NONBLOCK is ours alone and
            // cargo's reads keep blocking.
            let read = open(&format!("/proc/self/fd/{}", read_fd), nonblocking)?;
            if read.metadata().ok()?.ino() != r.ino() {
                return None;
            }
            (read, write)
        };
        let (r, w) = (read.metadata().ok()?, write.metadata().ok()?);
        if !r.file_type().is_fifo() || r.ino() != w.ino() || r.dev() != w.dev() {
            return None;
        }
        Some(Jobserver { read, write })
    }

    #[cfg(not(unix))]
    pub fn from_makeflags(_makeflags: &str) -> Option<Jobserver> {
        None
    }

    /// A token if one is free now: `Ok(None)` when there is none yet,
    /// `Err` when the jobserver has failed.
    #[cfg(unix)]
    pub fn try_acquire(&mut self) -> Result<Option<u8>, ()> {
        let mut byte = [0u8; 1];
        loop {
            match self.read.read(&mut byte) {
                Ok(1) => return Ok(Some(byte[0])),
                Err(ref e) if e.kind() == std::io::ErrorKind::Interrupted => continue,
                Err(ref e) if e.kind() == std::io::ErrorKind::WouldBlock => return Ok(None),
                _ => return Err(()),
            }
        }
    }

    #[cfg(not(unix))]
    pub fn try_acquire(&mut self) -> Result<Option<u8>, ()> {
        Err(())
    }

    #[cfg(unix)]
    pub fn release(&mut self, token: u8) {
        let _ = (&*self.write).write_all(&[token]);
    }

    #[cfg(not(unix))]
    pub fn release(&mut self, _token: u8) {}
}
