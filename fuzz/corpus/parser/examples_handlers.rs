//! A request-handler chain: handlers behind `Arc<dyn Handler>`, and
//! middleware that wraps another handler.

#[path = "support/executor.rs"]
mod executor;

use std::collections::HashMap;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Arc;

use quorel::quorel;

#[derive(Debug, Clone)]
pub struct Request {
    pub path: String,
    pub user: Option<String>,
}

#[derive(Debug, PartialEq)]
pub struct Response {
    pub status: u16,
    pub body: String,
}

#[quorel]
pub trait Handler: Send + Sync {
    async fn handle(&self, request: Request) -> Response;
}

/// Routes by exact path.
pub struct Router {
    routes: HashMap<String, Arc<dyn Handler>>,
}

#[quorel]
impl Handler for Router {
    async fn handle(&self, request: Request) -> Response {
        match self.routes.get(&request.path) {
            Some(handler) => handler.handle(request).await,
            None => Response {
                status: 404,
                body: format!("no route for {}", request.path),
            },
        }
    }
}

pub struct Hello;

#[quorel]
impl Handler for Hello {
    async fn handle(&self, request: Request) -> Response {
        let who = request.user.as_deref().unwrap_or("stranger");
        Response {
            status: 200,
            body: format!("hello, {who}"),
        }
    }
}

/// Refuses requests without a user before they reach `inner`.
pub struct RequireUser {
    inner: Arc<dyn Handler>,
}

#[quorel]
impl Handler for RequireUser {
    async fn handle(&self, request: Request) -> Response {
        if request.user.is_none() {
            return Response {
                status: 401,
                body: "log in first".to_owned(),
            };
        }
        self.inner.handle(request).await
    }
}

/// Counts requests, then passes them on.
pub struct Counting {
    inner: Arc<dyn Handler>,
    seen: AtomicUsize,
}

#[quorel]
impl Handler for Counting {
    async fn handle(&self, request: Request) -> Response {
        let n = self.seen.fetch_add(1, Ordering::Relaxed) + 1;
        let mut response = self.inner.handle(request).await;
        response.body = format!("#{n} {}", response.body);
        response
    }
}

fn main() {
    let hello: Arc<dyn Handler> = Arc::new(Hello);
    let private: Arc<dyn Handler> = Arc::new(RequireUser {
        inner: Arc::clone(&hello),
    });
    let routes = HashMap::from([("/".to_owned(), hello), ("/private".to_owned(), private)]);
    let app: Arc<dyn Handler> = Arc::new(Counting {
        inner: Arc::new(Router { routes }),
        seen: AtomicUsize::new(0),
    });

    let requests = [
        Request {
            path: "/".into(),
            user: None,
        },
        Request {
            path: "/private".into(),
            user: None,
        },
        Request {
            path: "/private".into(),
            user: Some("ada".into()),
        },
        Request {
            path: "/missing".into(),
            user: None,
        },
    ];
    // The futures are Send: they could run on any thread.
    let worker = std::thread::spawn(move || {
        requests
            .into_iter()
            .map(|r| {
                let path = r.path.clone();
                (path, executor::block_on(app.handle(r)))
            })
            .collect::<Vec<_>>()
    });
    for (path, response) in worker.join().unwrap() {
        println!("{path:<9} {} {}", response.status, response.body);
    }
}
