//! A client of the jobserver cargo hands to build scripts (GNU make's
//! protocol: one byte read from a pipe is one more process we may run; it
//! is written back when that process ends). The build script itself holds
//! one implicit token, so its first compile needs none.

use std::fs::File;
#[cfg(unix)]
use std::io::{Read, Write};

pub struct Jobserver {
    #[cfg(unix)]
    read: std::mem::ManuallyDrop<File>,
    #[cfg(unix)]
    write: std::mem::ManuallyDrop<File>,
    #[cfg(not(unix))]
    _never: File,
}

impl Jobserver {
    /// The jobserver `CARGO_MAKEFLAGS` names, when it is usable here:
    /// `--jobserver-auth=fifo:PATH` or `--jobserver-auth=R,W` with R and W
    /// the two ends of one pipe this process inherited.
    #[cfg(unix)]
    pub fn from_makeflags(makeflags: &str) -> Option<Jobserver> {
        use std::mem::ManuallyDrop;
        use std::os::unix::fs::{FileTypeExt, MetadataExt};
        use std::os::unix::io::FromRawFd;

        let auth = makeflags
            .split_whitespace()
            .filter_map(|w| {
                w.strip_prefix("--jobserver-auth=")
                    .or_else(|| w.strip_prefix("--jobserver-fds="))
            })
            .next_back()?;
        if let Some(path) = auth.strip_prefix("fifo:") {
            // Read-write, so that opening never waits for a writer.
            let open = || {
                std::fs::OpenOptions::new()
                    .read(true)
                    .write(true)
                    .open(path)
                    .ok()
            };
            let (read, write) = (open()?, open()?);
            return Some(Jobserver {
                read: ManuallyDrop::new(read),
                write: ManuallyDrop::new(write),
            });
        }
        let mut fds = auth.split(',').map(|n| n.parse::<i32>());
        let (read_fd, write_fd) = match (fds.next(), fds.next()) {
            (Some(Ok(r)), Some(Ok(w))) if r >= 0 && w >= 0 => (r, w),
            _ => return None,
        };
        // SAFETY: the files are never dropped, so the descriptors stay open
        // whoever owns them; they are only used after checking below that
        // both are the two ends of one pipe.
        let read = ManuallyDrop::new(unsafe { File::from_raw_fd(read_fd) });
        let write = ManuallyDrop::new(unsafe { File::from_raw_fd(write_fd) });
        let (r, w) = (read.metadata().ok()?, write.metadata().ok()?);
        if !r.file_type().is_fifo() || !w.file_type().is_fifo() || r.ino() != w.ino() {
            return None;
        }
        Some(Jobserver { read, write })
    }

    #[cfg(not(unix))]
    pub fn from_makeflags(_makeflags: &str) -> Option<Jobserver> {
        None
    }

    /// Waits for a token; `None` if the jobserver has failed.
    #[cfg(unix)]
    pub fn acquire(&mut self) -> Option<u8> {
        let mut byte = [0u8; 1];
        loop {
            match (&*self.read).read(&mut byte) {
                Ok(1) => return Some(byte[0]),
                Err(ref e) if e.kind() == std::io::ErrorKind::Interrupted => continue,
                _ => return None,
            }
        }
    }

    #[cfg(not(unix))]
    pub fn acquire(&mut self) -> Option<u8> {
        None
    }

    #[cfg(unix)]
    pub fn release(&mut self, token: u8) {
        let _ = (&*self.write).write_all(&[token]);
    }

    #[cfg(not(unix))]
    pub fn release(&mut self, _token: u8) {}
}
